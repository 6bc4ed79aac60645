// The layout of the glyph tables that the generators here write at build
// time from the Debian font packages. The tables are data only; graphics/text/
// measures and draws with them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace graphics::fontdata {

// The 8 × 8 console font: glyphs of 8 rows, top row first; in each row bit 7
// is the leftmost pixel and a set bit is ink. Glyphs 0..255 are the first
// face's, in its order; the glyphs of the faces after it follow.
inline constexpr int kConsoleCell = 8;
extern const int kConsoleGlyphCount;
extern const std::uint8_t kConsoleBitmap[][kConsoleCell];

// Unicode code point → console glyph, sorted by code point, one entry per
// code point.
struct CodeGlyph {
  std::uint32_t code;
  std::uint16_t glyph;
};
extern const CodeGlyph kConsoleMap[];
extern const std::size_t kConsoleMapSize;

// A stroked font in its own units. Each glyph is a run of vertices; a
// vertex with x == kPenUp lifts the pen, and consecutive other vertices are
// joined by straight strokes.
inline constexpr std::int8_t kPenUp = INT8_MIN;

struct StrokeVertex {
  std::int8_t x;  // from the glyph's left bound, rightward
  std::int8_t y;  // from the base line, downward (capitals are negative)
};

struct StrokeGlyph {
  std::uint16_t first;   // index of the first vertex
  std::uint8_t count;    // number of vertices, pen-up marks included
  std::uint8_t advance;  // right bound − left bound
};

// A code point and its glyph's index in StrokeFont::glyphs.
struct CodeIndex {
  std::uint32_t code;
  std::uint16_t index;
};

struct StrokeFont {
  // Characters first_char, first_char + 1, ... for glyph_count glyphs
  // (printable ASCII), then those of `codes`.
  const StrokeGlyph* glyphs;
  const StrokeVertex* vertices;
  int first_char;
  int glyph_count;
  int cap_height;  // base line to the top of 'H'
  int top;         // smallest y of any vertex (highest ink), marks aside
  int bottom;      // largest y of any vertex (lowest descender), marks aside
  // The other characters, sorted by code point: Greek, Cyrillic, letters
  // with diacritics and the combining marks (U+0300..U+036F) on their own.
  // A mark's vertices are around its anchor: x from its middle, y from its
  // foot, so that it can be set over any letter.
  const CodeIndex* codes;
  int code_count;
  int total_glyphs;  // glyph_count + code_count
  int x_height;      // base line to the top of 'x'
};

extern const StrokeFont kTriplex;
extern const StrokeFont kSmall;

}  // namespace graphics::fontdata
