// The deflate matcher: a sliding window over the stream's bytes (or the
// whole stream, where a frame keeps it) and the search for the longest
// match at a position. It tries a handful of
// distances chosen for chart frames (runs, rows above, hatching) before a
// one-entry hash of the last 4-byte sequence seen: that is what lets it
// run several times faster than zlib's chained search at about the same
// size. Inline, as it runs once a byte. One matcher serves every frame of
// a run (reset before each), so its buffers are allocated and faulted in
// once. Internal to graphics/formats/deflate.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/formats/deflate/tokens.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace graphics::deflate_detail {

// The window and two more to read: a slide every 64 KiB. A larger buffer
// slides less often but costs more pages to fault in and cache to hold,
// which measured slower for a first frame.
inline constexpr int kBuffer = 3 * kWindow;
inline constexpr int kHashBits = 12;      // 16 KiB of table: glyphs repeat nearby
inline constexpr std::size_t kFixed = 8;  // distances tried before the hash

class Matcher {
 public:
  struct Found {
    int length = 0;
    int dist = 0;
  };

  // Empties the matcher for a stream of `stream` bytes made of rows of
  // `width` bytes (plus each row's filter byte), to be appended. The buffer
  // is no larger than the stream, and grows only when a larger stream comes.
  void reset(int width, std::size_t stream);
  // Sets the matcher over a whole stream already in memory, `n` < 2^31
  // bytes followed by 4 zero bytes, read where it is: nothing is appended
  // or slid.
  void reset_over(int width, const std::uint8_t* bytes, int n);

  int filled() const { return filled_; }  // bytes of the buffer in use
  int room() const { return capacity_ - filled_; }
  std::uint8_t at(int pos) const { return data_[static_cast<std::size_t>(pos)]; }

  // Where the next n <= room() bytes go, counted in use at once: the
  // caller writes all n before the matcher is asked anything.
  std::uint8_t* extend(int n) {
    std::uint8_t* at = window_.get() + filled_;
    filled_ += n;
    return at;
  }
  void append(std::uint8_t byte) { window_[static_cast<std::size_t>(filled_++)] = byte; }

  // After the last byte is appended: the bytes past it read as zeros, as
  // past a stream read in place.
  void end_stream() { std::memset(window_.get() + filled_, 0, 4); }

  // Drops the first `shift` bytes; positions move down by as much.
  void slide(int shift) {
    std::memmove(window_.get(), window_.get() + shift, static_cast<std::size_t>(filled_ - shift));
    filled_ -= shift;
    base_ += static_cast<std::uint32_t>(shift);
  }

  // Hashes the 4 bytes at pos, if there are 4, as the latest to have them.
  void insert(int pos) {
    if (filled_ - pos < 4) return;
    head_[hash(data_ + pos)] = base_ + static_cast<std::uint32_t>(pos);
  }

  // The longest match for the bytes at pos, or length 0 if none reaches
  // kMinMatch.
  Found longest(int pos) const {
    Found best;
    const int avail = std::min(kMaxMatch, filled_ - pos);
    if (avail < kMinMatch) return best;
    best.length = kMinMatch - 1;
    const std::uint8_t* here = data_ + pos;
    // Any distance is safe to try: the bytes are compared, and dist <= pos
    // keeps the source inside the buffer.
    auto consider = [&](int dist) {
      if (dist < 1 || dist > pos || dist > kWindow) return;
      const std::uint8_t* there = here - dist;
      // Cheap rejections first: a longer match must agree at its start and
      // one byte past the best so far.
      if (there[best.length] != here[best.length] || load32(there) != load32(here)) return;
      const int len = common(here, there, avail);
      if (len > best.length) best = {len, dist};
    };
    if (pos >= fixed_reach_) {
      // Every fixed distance stays inside the buffer: which of them agree
      // on the first 4 bytes is found for all at once, without a branch,
      // as most positions that get here match none of them.
      const std::uint32_t first = load32(here);
      unsigned agree = 0;
      for (std::size_t i = 0; i < kFixed; ++i)
        agree |= static_cast<unsigned>(load32(here - fixed_[i]) == first) << i;
      agree &= fixed_used_;
      while (agree != 0 && best.length < avail) {
        const int dist = fixed_[static_cast<std::size_t>(std::countr_zero(agree))];
        agree &= agree - 1;
        const std::uint8_t* there = here - dist;
        if (there[best.length] != here[best.length]) continue;
        const int len = common(here, there, avail);
        if (len > best.length) best = {len, dist};
      }
    } else {
      for (int i = 0; i < fixed_count_ && best.length < avail; ++i)
        consider(fixed_[static_cast<std::size_t>(i)]);
    }
    if (best.length < avail && filled_ - pos >= 4) {
      const std::uint32_t at = head_[hash(here)];
      consider(static_cast<int>(
          std::min<std::uint32_t>(base_ + static_cast<std::uint32_t>(pos) - at, kWindow + 1)));
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

 private:
  // Empties the table and picks the fixed distances for rows of `width`.
  void begin(int width);

  static std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  static std::size_t hash(const std::uint8_t* p) {
    return (load32(p) * 2654435761u) >> (32 - kHashBits);
  }

  // How far a and b agree, up to limit bytes.
  static int common(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int n = 0;
#if defined(__SSE2__)
    while (n + 16 <= limit) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
      const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
      if (same != 0xFFFFu) return n + std::countr_zero(~same);
      n += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      // The lowest differing bit is in the first differing byte.
      while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + std::countr_zero(x ^ y) / 8;
        n += 8;
      }
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }

  std::array<int, kFixed> fixed_{};  // the first fixed_count_ in use, the rest 0
  int fixed_count_ = 0;
  unsigned fixed_used_ = 0;  // bit i set for each fixed_[i] in use
  int fixed_reach_ = 0;      // the largest fixed distance in use

  // 4 bytes of slack: the matcher may read a word past the end of the
  // data, which reads as zeros (end_stream). Not zeroed as a whole: every
  // other byte it reads was appended.
  std::unique_ptr<std::uint8_t[]> window_;
  int allocated_ = 0;                   // bytes of window_ before the slack
  const std::uint8_t* data_ = nullptr;  // what is read: window_, or a stream in place
  int capacity_ = 0;                    // bytes of data_ this stream may use
  int filled_ = 0;                      // bytes of data_ in use
  std::uint32_t base_ = 0;              // stream offset of data_[0], modulo 2^32
  std::vector<std::uint32_t> head_ = std::vector<std::uint32_t>(std::size_t{1} << kHashBits);
};

}  // namespace graphics::deflate_detail
