// The zlib stream of a frame's scanlines: the header, the rows read where
// a frame keeps them or fed to the matcher with a filter byte each, greedy
// LZ77 with one step of lazy matching, the tokens coded in blocks, and the
// Adler-32 at the end.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/formats/deflate/adler.h"
#include "graphics/formats/deflate/deflate.h"
#include "graphics/formats/deflate/huffman.h"
#include "graphics/formats/deflate/matcher.h"
#include "graphics/formats/deflate/tokens.h"

namespace graphics {

namespace {

using namespace deflate_detail;

constexpr int kInsertAll = 16;               // positions inside shorter matches are hashed
constexpr int kLazyBelow = 32;               // a match this short waits one byte for a longer one
constexpr std::size_t kOutputGuess = 16384;  // a chart frame's stream, to grow rarely

class Encoder {
 public:
  // With filtered false the rows go in as they are, without filter bytes.
  Encoder(const std::uint8_t* first, int width, int height, std::ptrdiff_t stride, bool filtered)
      : first_(first),
        width_(width),
        height_(height),
        stride_(stride),
        filter_bytes_(filtered ? 1 : 0),
        matcher_(reused_matcher()),
        coder_(out_) {
    out_.reserve(kOutputGuess);
    matcher_.reset(
        width, static_cast<std::size_t>(width + filter_bytes_) * static_cast<std::size_t>(height));
  }

  // Over rows already in memory each after its filter byte, read where
  // they are: the same stream as the rows copied in, without the copy.
  Encoder(const std::uint8_t* scanlines, int width, int height, int bytes)
      : first_(scanlines),
        width_(width),
        height_(height),
        stride_(std::ptrdiff_t{width} + 1),
        filter_bytes_(1),
        row_(height),
        matcher_(reused_matcher()),
        coder_(out_) {
    out_.reserve(kOutputGuess);
    matcher_.reset_over(width, scanlines, bytes);
    adler_.add(Adler32::part(scanlines, static_cast<std::size_t>(bytes)));
  }

  std::vector<std::uint8_t> run() {
    // 32K window (CINFO 7), deflate; FCHECK makes the header a multiple of 31.
    const unsigned cmf = 0x78, flevel = 2;
    const unsigned flg = flevel << 6;
    out_.push_back(static_cast<std::uint8_t>(cmf));
    out_.push_back(static_cast<std::uint8_t>(flg + 31 - (cmf * 256 + flg) % 31));

    for (;;) {
      if (matcher_.filled() - pos_ < kMaxMatch + 1 + 4 && !source_done()) refill();
      if (pos_ >= matcher_.filled()) break;
      Matcher::Found m = matcher_.longest(pos_);
      if (m.length >= kMinMatch && m.length < kLazyBelow && pos_ + 1 < matcher_.filled()) {
        // One step of lazy matching: a literal now may buy a longer match.
        const Matcher::Found next = matcher_.longest(pos_ + 1);
        if (next.length > m.length) m.length = 0;
      }
      if (m.length >= kMinMatch) {
        coder_.add(match(m.length, m.dist));
        if (m.length < kInsertAll) {
          for (int i = 0; i < m.length; ++i) matcher_.insert(pos_ + i);
        } else {
          matcher_.insert(pos_);
        }
        pos_ += m.length;
      } else {
        coder_.add(literal(matcher_.at(pos_)));
        matcher_.insert(pos_);
        ++pos_;
      }
      if (coder_.full()) coder_.write_block(false);
    }
    coder_.write_block(true);
    coder_.finish();
    for (int shift = 24; shift >= 0; shift -= 8)
      out_.push_back(static_cast<std::uint8_t>(adler_.value() >> shift));
    return std::move(out_);
  }

 private:
  bool source_done() const { return row_ == height_; }

  // Tops the matcher's buffer up from the rows, first sliding it down to
  // keep the last kWindow bytes when it is full. The Adler-32 is summed on
  // the way in, in the same pass as the copy.
  void refill() {
    if (matcher_.room() == 0) {
      const int shift = pos_ - kWindow;
      matcher_.slide(shift);
      pos_ -= shift;
    }
    while (matcher_.room() > 0 && !source_done()) {
      if (col_ == 0) {
        if (filter_bytes_ != 0) {
          matcher_.append(0);  // filter type None: adds nothing to a, a to b
          adler_.add({0, 0, 1});
        }
        col_ = 1;
        continue;
      }
      const int n = std::min(matcher_.room(), width_ + 1 - col_);
      adler_.add(Adler32::copy_part(matcher_.extend(n), first_ + row_ * stride_ + (col_ - 1),
                                    static_cast<std::size_t>(n)));
      col_ += n;
      if (col_ == width_ + 1) {
        col_ = 0;
        ++row_;
      }
    }
    if (source_done()) matcher_.end_stream();
  }

  const std::uint8_t* first_;
  int width_, height_;
  std::ptrdiff_t stride_;
  int filter_bytes_;  // 1 before each row for PNG, else 0

  int pos_ = 0;            // next byte to encode, a position in the matcher's buffer
  int row_ = 0, col_ = 0;  // next source byte; col 0 is the filter byte
  Adler32 adler_;

  // One for the whole run: its hash table (16 KiB) and the buffer that
  // rows copied in take (96 KiB) would cost a page fault every 4 KiB if
  // made fresh for each stream.
  static Matcher& reused_matcher() {
    thread_local Matcher m;
    return m;
  }

  std::vector<std::uint8_t> out_;
  Matcher& matcher_;
  BlockCoder coder_;
};

}  // namespace

std::vector<std::uint8_t> deflate_scanlines(const std::uint8_t* first, int width, int height,
                                            std::ptrdiff_t stride) {
  assert(width >= 1 && height >= 1 && stride >= width);
  return Encoder(first, width, height, stride, true).run();
}

std::vector<std::uint8_t> deflate_scanlines(const Framebuffer& frame) {
  const std::size_t bytes =
      static_cast<std::size_t>(frame.stride()) * static_cast<std::size_t>(frame.height());
  // Positions in the matcher are ints: a frame too large for them is copied
  // in a window at a time.
  if (bytes > static_cast<std::size_t>(INT32_MAX) - 4)
    return deflate_scanlines(frame.row(0), frame.width(), frame.height(), frame.stride());
  return Encoder(frame.scanlines(), frame.width(), frame.height(), static_cast<int>(bytes)).run();
}

std::vector<std::uint8_t> deflate_bytes(std::string_view bytes) {
  // The bytes are one row without a filter byte.
  assert(bytes.size() <= INT32_MAX);
  if (bytes.empty()) {
    // A stored final block of no bytes, and the Adler-32 of nothing.
    return {0x78, 0x9C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return Encoder(data, static_cast<int>(bytes.size()), 1, static_cast<std::ptrdiff_t>(bytes.size()),
                 false)
      .run();
}

}  // namespace graphics
