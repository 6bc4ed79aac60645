// Test helper: a terminal screen as `tmux capture-pane -e -p` prints it,
// read into cells: each cell's character (a base and its marks), its
// foreground and background as palette indices. SGR colours are read in
// the 16 ANSI colours and as direct RGB, which must be a palette colour
// exactly. Widths come from the C library (wcwidth under C.UTF-8), not
// from the program's own table.
#pragma once

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/framebuffer.h"

namespace harness {

constexpr int kDefaultColour = -1;
constexpr int kNotPalette = -2;  // an RGB that is none of the 16

struct PaneCell {
  std::string ch;  // "" for the right half of a wide character
  int fg = kDefaultColour, bg = kDefaultColour;
};

struct Pane {
  int cols = 0, rows = 0;
  std::vector<PaneCell> cells;
  bool direct_only = true;  // every colour came as RGB
  bool any_colour = false;
  const PaneCell& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * cols + x]; }
};

// The palette index of an ANSI colour number (0..15): ANSI red is 1, the
// palette's red 4.
inline int palette_of_ansi(int ansi) {
  static constexpr int kPalette[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPalette[ansi & 7] + (ansi & 8);
}

inline int palette_of_rgb(int r, int g, int b) {
  for (int i = 0; i < graphics::kColours; ++i) {
    const graphics::Rgb& c = graphics::kPalette[static_cast<std::size_t>(i)];
    if (c.r == r && c.g == g && c.b == b) return i;
  }
  return kNotPalette;
}

inline Pane read_pane(std::string_view s, int cols, int rows) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Pane p;
  p.cols = cols;
  p.rows = rows;
  p.cells.assign(static_cast<std::size_t>(cols) * rows, {});
  int fg = kDefaultColour, bg = kDefaultColour, row = 0, col = 0;
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t k = i + 2;
      std::vector<int> a{0};
      while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == ';' || s[k] == ':')) {
        if (s[k] == ';' || s[k] == ':') {
          a.push_back(0);
        } else {
          a.back() = a.back() * 10 + (s[k] - '0');
        }
        ++k;
      }
      if (k < s.size() && s[k] == 'm') {
        for (std::size_t j = 0; j < a.size(); ++j) {
          const int v = a[j];
          if (v == 0) fg = bg = kDefaultColour;
          if (v == 39) fg = kDefaultColour;
          if (v == 49) bg = kDefaultColour;
          int* into = nullptr;
          if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) into = &fg;
          if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) into = &bg;
          if (into != nullptr) {
            const int ansi = v % 10 + (v >= 90 ? 8 : 0);
            *into = palette_of_ansi(ansi);
            p.direct_only = false;
            p.any_colour = true;
          }
          if ((v == 38 || v == 48) && j + 1 < a.size()) {
            int* to = v == 38 ? &fg : &bg;
            if (a[j + 1] == 2 && j + 4 < a.size()) {
              *to = palette_of_rgb(a[j + 2], a[j + 3], a[j + 4]);
              p.any_colour = true;
              j += 4;
            } else if (a[j + 1] == 5 && j + 2 < a.size()) {
              *to = a[j + 2] < 16 ? palette_of_ansi(a[j + 2]) : kNotPalette;
              p.direct_only = false;
              p.any_colour = true;
              j += 2;
            }
          }
        }
      }
      i = k + 1;
      continue;
    }
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
      continue;
    }
    wchar_t w = 0;
    const std::size_t n = std::mbrtowc(&w, s.data() + i, s.size() - i, &state);
    if (n == 0 || n > s.size() - i) {
      state = {};
      ++i;
      continue;
    }
    const std::string bytes(s.substr(i, n));
    i += n;
    const int width = ::wcwidth(w);
    if (row >= rows) continue;
    if (width == 0) {
      // A mark goes with its base, also behind a wide character.
      int base = std::min(col, cols) - 1;
      while (base > 0 && p.cells[static_cast<std::size_t>(row) * cols + base].ch.empty()) --base;
      if (base >= 0) p.cells[static_cast<std::size_t>(row) * cols + base].ch += bytes;
      continue;
    }
    if (width < 0) continue;
    for (int k = 0; k < width && col < cols; ++k, ++col) {
      PaneCell& cell = p.cells[static_cast<std::size_t>(row) * cols + col];
      cell.ch = k == 0 ? bytes : std::string();
      cell.fg = fg;
      cell.bg = bg;
    }
  }
  return p;
}

}  // namespace harness
