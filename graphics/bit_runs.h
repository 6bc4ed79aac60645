// Runs of set bits in a row of a 1-bit image (a glyph row, a fill
// pattern's row): the one loop that turns bits into spans, for the
// glyph drawers and for the SVG writer's pattern tiles alike.
#pragma once

#include <bit>
#include <cstdint>

namespace graphics {

// Calls run(start, end) for each run of set bits among the low `width`
// bits of `bits` (1..32), read as columns from the highest of them
// (column 0) down: start is the run's first column, end one past its last.
// Runs come left to right; bits above `width` are ignored.
template <typename Run>
constexpr void for_each_bit_run(std::uint32_t bits, int width, Run&& run) {
  std::uint32_t rest = width >= 32 ? bits : bits << (32 - width);
  int col = 0;
  while (rest != 0) {
    const int clear = std::countl_zero(rest);
    rest <<= clear;
    const int set = std::countl_one(rest);
    run(col + clear, col + clear + set);
    col += clear + set;
    rest = set >= 32 ? 0 : rest << set;
  }
}

}  // namespace graphics
