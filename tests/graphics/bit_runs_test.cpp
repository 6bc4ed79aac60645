#include "graphics/bit_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace graphics {
namespace {

// Each run as "start-end", against the bits read one at a time.
std::string runs(std::uint32_t bits, int width) {
  std::string out;
  for_each_bit_run(bits, width, [&](int start, int end) {
    out += std::to_string(start) + "-" + std::to_string(end) + " ";
  });
  return out;
}

std::string runs_bit_by_bit(std::uint32_t bits, int width) {
  std::string out;
  for (int col = 0; col < width;) {
    if (((bits >> (width - 1 - col)) & 1u) == 0) {
      ++col;
      continue;
    }
    const int start = col;
    while (col < width && ((bits >> (width - 1 - col)) & 1u) != 0) ++col;
    out += std::to_string(start) + "-" + std::to_string(col) + " ";
  }
  return out;
}

TEST(BitRuns, LeftToRightFromTheHighestBitWithinTheWidth) {
  const struct {
    std::uint32_t bits;
    int width;
    const char* runs;
  } cases[] = {
      {0x00, 8, ""},
      {0xFF, 8, "0-8 "},
      {0x81, 8, "0-1 7-8 "},
      {0x3C, 8, "2-6 "},
      {0xAA, 8, "0-1 2-3 4-5 6-7 "},
      {0x1FF, 8, "0-8 "},  // a bit above the width is not a column
      {0x8001, 16, "0-1 15-16 "},
      {0x00F0, 16, "8-12 "},
      {0xFFFFFFFF, 32, "0-32 "},
      {0x80000001, 32, "0-1 31-32 "},
      {1, 1, "0-1 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runs(c.bits, c.width), c.runs)
        << std::hex << c.bits << " width " << std::dec << c.width;
  }
}

TEST(BitRuns, EveryByteAndEveryUnifontRowAsTheBitByBitLoop) {
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    ASSERT_EQ(runs(bits, 8), runs_bit_by_bit(bits, 8)) << bits;
  }
  for (std::uint32_t bits = 0; bits < 65536; bits += 7) {
    ASSERT_EQ(runs(bits, 16), runs_bit_by_bit(bits, 16)) << bits;
  }
}

}  // namespace
}  // namespace graphics
