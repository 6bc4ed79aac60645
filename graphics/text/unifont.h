// GNU Unifont's glyphs for the characters that the console and Hershey
// faces lack: 16 rows of 8 or 16 pixels (half- and full-width characters).
#pragma once

#include <array>
#include <cstdint>

namespace graphics::unifont {

inline constexpr int kRows = 16;
// Unifont's base line: the bottom of 'H' lies on row kBaseRow - 1, and
// descenders reach row 15.
inline constexpr int kBaseRow = 14;
inline constexpr int kCapHeight = 10;  // rows of 'H'

struct Glyph {
  int width = 0;  // 8 or 16 pixels; 0: Unifont has no glyph for it
  // Rows top to bottom; bit 15 of a row is its leftmost pixel (an 8-pixel
  // glyph uses the top byte).
  std::array<std::uint16_t, kRows> rows{};
};

// The glyph of a Basic Multilingual Plane character, or width 0. Safe to
// call from any thread.
Glyph find(char32_t code);

}  // namespace graphics::unifont
