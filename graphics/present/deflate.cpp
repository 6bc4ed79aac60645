// Greedy LZ77 (one step lazy) over a sliding window, then dynamic Huffman
// blocks. The matcher tries a handful of distances chosen for chart frames
// before a one-entry hash of the last 4-byte sequence seen: that is what
// lets it run several times faster than zlib's chained search at about the
// same size.
#include "graphics/present/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace graphics {

namespace detail {

std::vector<std::uint8_t> huffman_lengths(std::span<const std::uint32_t> freqs, int limit) {
  assert(freqs.size() >= 2 && freqs.size() <= (std::size_t{1} << limit));
  std::vector<std::uint8_t> lengths(freqs.size(), 0);
  std::vector<int> used;
  for (std::size_t s = 0; s < freqs.size(); ++s)
    if (freqs[s] != 0) used.push_back(static_cast<int>(s));
  if (used.size() < 2) {
    // A lone code would be incomplete, which some decoders refuse.
    int first = used.empty() ? 0 : used[0];
    lengths[static_cast<std::size_t>(first)] = 1;
    lengths[first == 0 ? 1 : 0] = 1;
    return lengths;
  }
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
    return freqs[static_cast<std::size_t>(a)] < freqs[static_cast<std::size_t>(b)];
  });
  const std::size_t n = used.size();

  // Level 0 holds the leaves; each further level merges the leaves with the
  // pairs of the level below, keeping the 2n - 2 cheapest items (no more
  // are ever taken). leaf[l * cap + i] says whether item i of level l is a
  // leaf, which is all the walk back down needs.
  const std::size_t cap = 2 * n - 2;
  std::vector<std::uint64_t> weight(n);
  for (std::size_t i = 0; i < n; ++i) weight[i] = freqs[static_cast<std::size_t>(used[i])];
  std::vector<std::uint8_t> leaf(static_cast<std::size_t>(limit) * cap, 1);
  std::vector<std::uint64_t> below(weight.begin(), weight.begin() + std::min(n, cap));
  std::vector<std::uint64_t> level;
  level.reserve(cap);
  for (int l = 1; l < limit; ++l) {
    level.clear();
    std::uint8_t* kinds = leaf.data() + static_cast<std::size_t>(l) * cap;
    std::size_t li = 0, pi = 0;
    const std::size_t pairs = below.size() / 2;
    while (level.size() < cap && (li < n || pi < pairs)) {
      const std::uint64_t pair = pi < pairs ? below[2 * pi] + below[2 * pi + 1] : 0;
      const bool take_leaf = li < n && (pi == pairs || weight[li] <= pair);
      kinds[level.size()] = take_leaf ? 1 : 0;
      if (take_leaf) {
        level.push_back(weight[li++]);
      } else {
        level.push_back(pair);
        ++pi;
      }
    }
    below.swap(level);
  }

  // The 2n - 2 cheapest items of the top level; every leaf in them is one
  // bit of that symbol's length, every pair stands for two items below.
  std::size_t take = cap;
  for (int l = limit - 1; l >= 0; --l) {
    const std::uint8_t* kinds = leaf.data() + static_cast<std::size_t>(l) * cap;
    const std::size_t leaves =
        static_cast<std::size_t>(std::count(kinds, kinds + take, std::uint8_t{1}));
    // Leaves enter every level in the same order, so they are a prefix.
    for (std::size_t i = 0; i < leaves; ++i) ++lengths[static_cast<std::size_t>(used[i])];
    take = 2 * (take - leaves);
  }
  return lengths;
}

}  // namespace detail

namespace {

constexpr int kWindow = 32768;  // the farthest a match may reach back
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kBuffer = 4 * kWindow;         // the window and three more to read: few slides
constexpr int kBlockTokens = 16384;          // a new Huffman block after this many
constexpr int kHashBits = 12;                // 16 KiB of table: glyphs repeat nearby
constexpr int kInsertAll = 16;               // positions inside shorter matches are hashed
constexpr int kLazyBelow = 32;               // a match this short waits one byte for a longer one
constexpr int kRowSums = 8;                  // rows whose checksums are kept for reuse
constexpr std::size_t kOutputGuess = 16384;  // a chart frame's stream, to grow rarely
constexpr int kLitLenCodes = 286;
constexpr int kDistCodes = 30;
constexpr int kCodeLenCodes = 19;
constexpr int kEndOfBlock = 256;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                     4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                     9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order code-length code lengths are sent in (RFC 1951, 3.2.7).
constexpr std::array<std::uint8_t, kCodeLenCodes> kCodeLenOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length 0..258 to its code's index 0..28.
constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthCode = [] {
  std::array<std::uint8_t, kMaxMatch + 1> t{};
  for (int c = 0; c < 29; ++c) {
    const int end = c == 28 ? kMaxMatch + 1 : kLengthBase[c + 1];
    for (int len = kLengthBase[c]; len < end && len <= kMaxMatch; ++len)
      t[len] = static_cast<std::uint8_t>(c);
  }
  // 258 has a code of its own, though 227 + 31 would reach it too.
  t[kMaxMatch] = 28;
  return t;
}();

// Distance - 1 to its code: direct below 256, then by (d - 1) / 128, since
// every code from 16 up spans a multiple of 128.
constexpr std::array<std::uint8_t, 512> kDistCode = [] {
  std::array<std::uint8_t, 512> t{};
  for (int c = 0; c < 30; ++c) {
    const int end = c == 29 ? kWindow + 1 : kDistBase[c + 1];
    for (int d = kDistBase[c]; d < end; ++d) {
      if (d <= 256) t[d - 1] = static_cast<std::uint8_t>(c);
      t[256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(c);
    }
  }
  return t;
}();

int dist_code(int dist) {
  return dist <= 256 ? kDistCode[dist - 1] : kDistCode[256 + ((dist - 1) >> 7)];
}

// A literal (dist 0) or a match, packed: value or length in the high half.
using Token = std::uint32_t;
Token literal(std::uint8_t byte) { return Token{byte} << 16; }
Token match(int length, int dist) {
  return static_cast<Token>(length) << 16 | static_cast<Token>(dist);
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // count <= 32; codes and their extra bits go out together.
  void put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits) << fill_;
    fill_ += count;
    if (fill_ >= 32) {
      for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(acc_ >> (8 * i)));
      acc_ >>= 32;
      fill_ -= 32;
    }
  }
  // Pads to a byte boundary with zero bits.
  void flush() {
    for (; fill_ > 0; fill_ -= 8, acc_ >>= 8) out_.push_back(static_cast<std::uint8_t>(acc_));
    fill_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int fill_ = 0;
};

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed because
// the writer sends the least significant bit first.
template <std::size_t N>
void assign_codes(const std::vector<std::uint8_t>& lengths, std::array<std::uint16_t, N>& codes) {
  std::array<int, 16> count{};
  for (std::uint8_t len : lengths) ++count[len];
  count[0] = 0;
  std::array<int, 16> next{};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    int c = next[len]++;
    int reversed = 0;
    for (int b = 0; b < len; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// The lit/len and distance code lengths as sent: runs of zeros and repeats
// folded into codes 16-18 (RFC 1951, 3.2.7).
struct CodeLengthRun {
  std::uint8_t symbol;  // 0..18
  std::uint8_t extra;   // the repeat count's extra bits' value
};

std::vector<CodeLengthRun> fold_lengths(const std::vector<std::uint8_t>& seq) {
  std::vector<CodeLengthRun> out;
  for (std::size_t i = 0; i < seq.size();) {
    const std::uint8_t v = seq[i];
    std::size_t run = 1;
    while (i + run < seq.size() && seq[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138))
        out.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
      if (run >= 3) {
        out.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      out.push_back({v, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6))
        out.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
    }
    for (; run > 0; --run) out.push_back({v, 0});
  }
  return out;
}

constexpr int code_length_extra(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : 7; }

// Fixed-code lengths (RFC 1951, 3.2.6), for blocks too small to pay for a
// code table.
int fixed_litlen_length(int symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}

class Encoder {
 public:
  Encoder(const std::uint8_t* first, int width, int height, std::ptrdiff_t stride)
      : first_(first), width_(width), height_(height), stride_(stride), bits_(out_) {
    tokens_.reserve(kBlockTokens);
    out_.reserve(kOutputGuess);
    // Distance 1 catches runs; one to eight rows up, repeated rows and
    // hatching of those periods; a row up one pixel either side, slanted
    // hatching. The cheapest distance comes first, as it wins ties.
    const int s = width + 1;
    for (int d : {1, s, s - 1, s + 1, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s, 8 * s})
      if (d >= 1 && d <= kWindow &&
          std::find(fixed_.begin(), fixed_.begin() + fixed_count_, d) ==
              fixed_.begin() + fixed_count_)
        fixed_[static_cast<std::size_t>(fixed_count_++)] = d;
  }

  std::vector<std::uint8_t> run() {
    // 32K window (CINFO 7), deflate; FCHECK makes the header a multiple of 31.
    const unsigned cmf = 0x78, flevel = 2;
    const unsigned flg = flevel << 6;
    out_.push_back(static_cast<std::uint8_t>(cmf));
    out_.push_back(static_cast<std::uint8_t>(flg + 31 - (cmf * 256 + flg) % 31));

    for (;;) {
      if (filled_ - pos_ < kMaxMatch + 1 + 4 && !source_done()) refill();
      if (pos_ >= filled_) break;
      Found m = longest(pos_);
      if (m.length >= kMinMatch && m.length < kLazyBelow && pos_ + 1 < filled_) {
        // One step of lazy matching: a literal now may buy a longer match.
        const Found next = longest(pos_ + 1);
        if (next.length > m.length) m.length = 0;
      }
      if (m.length >= kMinMatch) {
        add(match(m.length, m.dist));
        if (m.length < kInsertAll) {
          for (int i = 0; i < m.length; ++i) insert(pos_ + i);
        } else {
          insert(pos_);
        }
        pos_ += m.length;
      } else {
        add(literal(window_[static_cast<std::size_t>(pos_)]));
        insert(pos_);
        ++pos_;
      }
      if (tokens_.size() == kBlockTokens) write_block(false);
    }
    write_block(true);
    bits_.flush();
    for (int shift = 24; shift >= 0; shift -= 8)
      out_.push_back(static_cast<std::uint8_t>(adler_ >> shift));
    return std::move(out_);
  }

 private:
  struct Found {
    int length = 0;
    int dist = 0;
  };

  bool source_done() const { return row_ == height_; }

  // Tops the buffer up from the rows, first sliding it down to keep the
  // last kWindow bytes when it is full.
  void refill() {
    if (filled_ == kBuffer) {
      const int shift = pos_ - kWindow;
      std::memmove(window_.data(), window_.data() + shift,
                   static_cast<std::size_t>(filled_ - shift));
      filled_ -= shift;
      pos_ -= shift;
      base_ += static_cast<std::uint32_t>(shift);
    }
    while (filled_ < kBuffer && !source_done()) {
      if (col_ == 0) {
        checksum_row();
        window_[static_cast<std::size_t>(filled_++)] = 0;  // filter type None
        col_ = 1;
        continue;
      }
      const int n = std::min(kBuffer - filled_, width_ + 1 - col_);
      std::memcpy(window_.data() + filled_, first_ + row_ * stride_ + (col_ - 1),
                  static_cast<std::size_t>(n));
      filled_ += n;
      col_ += n;
      if (col_ == width_ + 1) {
        col_ = 0;
        ++row_;
      }
    }
  }

  // Adds row_ and its filter byte to the Adler-32. A row equal to one of
  // the last few reuses that row's sum: most rows of a chart repeat one
  // within a hatch period above, and zlib's adler32 would otherwise take
  // a third of the time.
  void checksum_row() {
    const std::uint8_t* row = first_ + row_ * stride_;
    const std::size_t width = static_cast<std::size_t>(width_);
    uLong sum = 0;
    bool known = false;
    // Periods of the fill patterns: a row repeats the one above, or the
    // one a pattern's height up.
    for (int k : {1, 2, 4, 8}) {
      if (k > row_ || known) break;
      if (std::memcmp(row, row - k * stride_, width) == 0) {
        sum = row_sums_[static_cast<std::size_t>((row_ - k) % kRowSums)];
        known = true;
      }
    }
    if (!known) {
      const std::uint8_t filter = 0;
      sum = adler32(adler32(1, &filter, 1), row, static_cast<uInt>(width));
    }
    row_sums_[static_cast<std::size_t>(row_ % kRowSums)] = sum;
    adler_ = adler32_combine(adler_, sum, static_cast<z_off_t>(width + 1));
  }

  static std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  static std::size_t hash(const std::uint8_t* p) {
    return (load32(p) * 2654435761u) >> (32 - kHashBits);
  }

  void insert(int pos) {
    if (filled_ - pos < 4) return;
    head_[hash(window_.data() + pos)] = base_ + static_cast<std::uint32_t>(pos);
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

  Found longest(int pos) const {
    Found best;
    const int avail = std::min(kMaxMatch, filled_ - pos);
    if (avail < kMinMatch) return best;
    best.length = kMinMatch - 1;
    const std::uint8_t* here = window_.data() + pos;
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
    for (int i = 0; i < fixed_count_ && best.length < avail; ++i)
      consider(fixed_[static_cast<std::size_t>(i)]);
    if (best.length < avail && filled_ - pos >= 4) {
      const std::uint32_t at = head_[hash(here)];
      consider(static_cast<int>(
          std::min<std::uint32_t>(base_ + static_cast<std::uint32_t>(pos) - at, kWindow + 1)));
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

  void add(Token t) {
    tokens_.push_back(t);
    const int dist = static_cast<int>(t & 0xFFFF);
    const int value = static_cast<int>(t >> 16);
    if (dist == 0) {
      ++litlen_freq_[static_cast<std::size_t>(value)];
    } else {
      ++litlen_freq_[static_cast<std::size_t>(257 + kLengthCode[value])];
      ++dist_freq_[static_cast<std::size_t>(dist_code(dist))];
    }
  }

  void write_block(bool final) {
    ++litlen_freq_[kEndOfBlock];
    std::vector<std::uint8_t> litlen = detail::huffman_lengths(litlen_freq_, 15);
    std::vector<std::uint8_t> dist = detail::huffman_lengths(dist_freq_, 15);

    int hlit = kLitLenCodes;
    while (hlit > 257 && litlen[static_cast<std::size_t>(hlit - 1)] == 0) --hlit;
    int hdist = kDistCodes;
    while (hdist > 1 && dist[static_cast<std::size_t>(hdist - 1)] == 0) --hdist;
    std::vector<std::uint8_t> seq(litlen.begin(), litlen.begin() + hlit);
    seq.insert(seq.end(), dist.begin(), dist.begin() + hdist);
    const std::vector<CodeLengthRun> runs = fold_lengths(seq);
    std::array<std::uint32_t, kCodeLenCodes> cl_freq{};
    for (const CodeLengthRun& r : runs) ++cl_freq[r.symbol];
    const std::vector<std::uint8_t> cl = detail::huffman_lengths(cl_freq, 7);
    int hclen = kCodeLenCodes;
    while (hclen > 4 && cl[kCodeLenOrder[static_cast<std::size_t>(hclen - 1)]] == 0) --hclen;

    // Extra bits cost the same either way, so only the codes are compared.
    std::uint64_t dynamic_bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(hclen);
    for (const CodeLengthRun& r : runs)
      dynamic_bits += cl[r.symbol] + (r.symbol >= 16 ? code_length_extra(r.symbol) : 0);
    std::uint64_t fixed_bits = 0;
    for (int s = 0; s < kLitLenCodes; ++s) {
      const std::uint64_t f = litlen_freq_[static_cast<std::size_t>(s)];
      dynamic_bits += f * litlen[static_cast<std::size_t>(s)];
      fixed_bits += f * static_cast<std::uint64_t>(fixed_litlen_length(s));
    }
    for (int s = 0; s < kDistCodes; ++s) {
      const std::uint64_t f = dist_freq_[static_cast<std::size_t>(s)];
      dynamic_bits += f * dist[static_cast<std::size_t>(s)];
      fixed_bits += f * 5;
    }

    bits_.put(final ? 1 : 0, 1);
    if (fixed_bits <= dynamic_bits) {
      bits_.put(1, 2);
      static const std::vector<std::uint8_t> kFixedLitLen = [] {
        std::vector<std::uint8_t> v(kLitLenCodes + 2);
        for (std::size_t s = 0; s < v.size(); ++s)
          v[s] = static_cast<std::uint8_t>(fixed_litlen_length(static_cast<int>(s)));
        return v;
      }();
      static const std::vector<std::uint8_t> kFixedDist(32, 5);
      emit_tokens(kFixedLitLen, kFixedDist);
    } else {
      bits_.put(2, 2);
      bits_.put(static_cast<std::uint32_t>(hlit - 257), 5);
      bits_.put(static_cast<std::uint32_t>(hdist - 1), 5);
      bits_.put(static_cast<std::uint32_t>(hclen - 4), 4);
      for (int i = 0; i < hclen; ++i) bits_.put(cl[kCodeLenOrder[static_cast<std::size_t>(i)]], 3);
      std::array<std::uint16_t, kCodeLenCodes> cl_codes{};
      assign_codes(cl, cl_codes);
      for (const CodeLengthRun& r : runs) {
        bits_.put(cl_codes[r.symbol], cl[r.symbol]);
        if (r.symbol >= 16) bits_.put(r.extra, code_length_extra(r.symbol));
      }
      emit_tokens(litlen, dist);
    }
    tokens_.clear();
    litlen_freq_.fill(0);
    dist_freq_.fill(0);
  }

  void emit_tokens(const std::vector<std::uint8_t>& litlen, const std::vector<std::uint8_t>& dist) {
    std::array<std::uint16_t, kLitLenCodes + 2> lcodes{};
    std::array<std::uint16_t, 32> dcodes{};
    assign_codes(litlen, lcodes);
    assign_codes(dist, dcodes);
    for (Token t : tokens_) {
      const int d = static_cast<int>(t & 0xFFFF);
      const int value = static_cast<int>(t >> 16);
      if (d == 0) {
        bits_.put(lcodes[static_cast<std::size_t>(value)], litlen[static_cast<std::size_t>(value)]);
        continue;
      }
      const int lc = kLengthCode[value];
      const std::size_t ls = 257 + static_cast<std::size_t>(lc);
      bits_.put(lcodes[ls] | (static_cast<std::uint32_t>(value - kLengthBase[lc]) << litlen[ls]),
                litlen[ls] + kLengthExtra[lc]);
      const int dc = dist_code(d);
      const std::size_t ds = static_cast<std::size_t>(dc);
      bits_.put(dcodes[ds] | (static_cast<std::uint32_t>(d - kDistBase[ds]) << dist[ds]),
                dist[ds] + kDistExtra[ds]);
    }
    bits_.put(lcodes[kEndOfBlock], litlen[kEndOfBlock]);
  }

  const std::uint8_t* first_;
  int width_, height_;
  std::ptrdiff_t stride_;

  std::array<int, 11> fixed_{};
  int fixed_count_ = 0;

  // 4 bytes of slack: the matcher may read a word past the end of the data.
  std::vector<std::uint8_t> window_ = std::vector<std::uint8_t>(kBuffer + 4);
  int filled_ = 0;          // bytes of window_ in use
  int pos_ = 0;             // next byte to encode, an index into window_
  std::uint32_t base_ = 0;  // stream offset of window_[0], modulo 2^32
  int row_ = 0, col_ = 0;   // next source byte; col 0 is the filter byte
  std::vector<std::uint32_t> head_ = std::vector<std::uint32_t>(std::size_t{1} << kHashBits);
  uLong adler_ = adler32(0, nullptr, 0);
  std::array<uLong, kRowSums> row_sums_{};  // the last rows' sums, by row % kRowSums

  std::vector<Token> tokens_;
  std::array<std::uint32_t, kLitLenCodes> litlen_freq_{};
  std::array<std::uint32_t, kDistCodes> dist_freq_{};

  std::vector<std::uint8_t> out_;
  BitWriter bits_;
};

}  // namespace

std::vector<std::uint8_t> deflate_scanlines(const std::uint8_t* first, int width, int height,
                                            std::ptrdiff_t stride) {
  assert(width >= 1 && height >= 1 && stride >= width);
  return Encoder(first, width, height, stride).run();
}

}  // namespace graphics
