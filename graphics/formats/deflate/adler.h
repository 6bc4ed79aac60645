// The zlib stream's Adler-32 (RFC 1950), kept as its two sums so that a
// row's part can be worked out once and added again for each row that
// repeats it. Internal to graphics/formats/deflate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace graphics::deflate_detail {

class Adler32 {
 public:
  // What n bytes add to the sums when started from zero: a is their sum,
  // b the sum of each byte times its distance from the end plus one, both
  // modulo 65521.
  struct Part {
    std::uint32_t a = 0, b = 0;
    std::size_t n = 0;
  };

  // The part of `n` bytes at p. Vectorised where SSE2 is there.
  static Part part(const std::uint8_t* p, std::size_t n);
  // The same, copying the bytes to `out` (not overlapping p) on the way.
  static Part copy_part(std::uint8_t* out, const std::uint8_t* p, std::size_t n);

  // Appends bytes whose part is known.
  void add(const Part& part) {
    const std::uint64_t b = b_ + (part.n % kMod) * a_ + part.b;
    a_ = (a_ + part.a) % kMod;
    b_ = static_cast<std::uint32_t>(b % kMod);
  }

  std::uint32_t value() const { return b_ << 16 | a_; }

  static constexpr std::uint32_t kMod = 65521;

 private:
  std::uint32_t a_ = 1, b_ = 0;
};

}  // namespace graphics::deflate_detail
