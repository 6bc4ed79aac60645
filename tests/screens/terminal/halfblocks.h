// The half-block cells the terminal showed before the quadrant cells
// (graphics/screens/terminal/cellchart.h): the frame alone, no texts.
// Kept only as the baseline the quadrant cells' likeness to the picture
// is measured against, so it lives with the tests.
//
// Two "pixels" a cell, the upper half block in one colour on the other.
// Each half takes the commonest drawn index under it (the background only
// where nothing is drawn), so a filled region keeps its share of the
// picture (the pie's sectors their proportions) and thin lines and letters
// stay visible, rather than whatever one sampled pixel happens to be.
// chafa (--colors 16) was not used: it matches RGB against its own idea of
// the 16 colours. On the typical run's pie at 100 × 40 it sent the sectors
// in colours 1, 2 and 3 as bright blue, bright green and bright cyan (249,
// 527 and 835 half cells) and as plain blue, green and cyan in 0, 13 and
// 23; here they are 306, 605 and 902 plain ones.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/screens/terminal/image.h"

namespace graphics::test {

// The frame in size.w columns and size.h / 2 rows of cells, the cell at
// the top left on screen row `row`, column `col` (both from 1). Each cell
// is an upper half block in the colour of its top half on the colour of
// its bottom half (a space when both are the same), each half the
// commonest colour other than 0 among the frame's pixels under it, 0 when
// there is none. Colours are sent as the ANSI colours of the indices
// (30-37/90-97, 40-47/100-107); the attributes are reset at the end.
inline std::string half_blocks(const Framebuffer& frame, PixelSize size, int row, int col) {
  const int w = std::max(1, size.w);
  const int h = std::max(2, size.h / 2 * 2);
  const std::vector<int> xs = cell_bounds(frame.width(), w);
  const std::vector<int> ys = cell_bounds(frame.height(), h);
  // Which output column each source column counts for.
  std::vector<int> column_of(static_cast<std::size_t>(frame.width()), -1);
  for (int x = 0; x < w; ++x) {
    for (int sx = xs[static_cast<std::size_t>(x)]; sx < xs[static_cast<std::size_t>(x) + 1]; ++sx) {
      column_of[static_cast<std::size_t>(sx)] = x;
    }
  }
  std::vector<std::array<int, kColours>> counts(static_cast<std::size_t>(w));
  std::vector<std::uint8_t> top(static_cast<std::size_t>(w)), bottom(top.size());
  auto commonest = [&](int half, std::vector<std::uint8_t>& out) {
    for (auto& c : counts) c.fill(0);
    const auto k = static_cast<std::size_t>(half);
    for (int sy = ys[k]; sy < std::max(ys[k + 1], ys[k] + 1); ++sy) {
      const std::uint8_t* in = frame.row(sy);
      for (int sx = 0; sx < frame.width(); ++sx) {
        const int x = column_of[static_cast<std::size_t>(sx)];
        if (x >= 0) ++counts[static_cast<std::size_t>(x)][in[sx] & 15];
      }
    }
    for (std::size_t x = 0; x < counts.size(); ++x) {
      // Drawn colours win over the background (0): a one-pixel line, a
      // letter or a hatch keeps its half cell instead of vanishing in black.
      const auto& c = counts[x];
      const auto best = std::max_element(c.begin() + 1, c.end());
      out[x] = static_cast<std::uint8_t>(*best > 0 ? best - c.begin() : 0);
    }
  };

  std::string out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  int fg = -1, bg = -1;
  for (int r = 0; r < h / 2; ++r) {
    commonest(2 * r, top);
    commonest(2 * r + 1, bottom);
    out += "\x1b[";
    put_number(out, row + r);
    out += ';';
    put_number(out, col);
    out += 'H';
    for (std::size_t x = 0; x < top.size(); ++x) {
      const int t = ansi_colour(top[x]);
      const int b = ansi_colour(bottom[x]);
      const bool blank = t == b;
      const bool set_fg = !blank && t != fg;
      const bool set_bg = b != bg;
      if (set_fg || set_bg) {
        out += "\x1b[";
        if (set_fg) {
          put_number(out, t < 8 ? 30 + t : 90 + t - 8);
          fg = t;
          if (set_bg) out += ';';
        }
        if (set_bg) {
          put_number(out, b < 8 ? 40 + b : 100 + b - 8);
          bg = b;
        }
        out += 'm';
      }
      out += blank ? " " : "\u2580";
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace graphics::test
