// Text in the three fonts, measured and drawn onto a framebuffer.
//   font 0: the 8 × 8 bitmap console font; each cell is 8·size × 8·size px.
//   font 1: triplex stroked font; font 2: small stroked font. Stroked glyphs
//           are scaled by size: 1..9 → 3/5, 2/3, 3/4, 1, 4/3, 5/3, 2, 5/2, 3;
//           10 → 4 (size 4 is the font's native scale).
// Text is UTF-8, in any script. Printable ASCII is drawn as it is; any
// other text is first normalised (NFC), put in visual order with Arabic
// joined (see text/shape.h), then each character is drawn from the font's
// own face (font 0: the console glyphs; fonts 1 and 2: the Hershey tables,
// with Greek, Cyrillic and accented letters), else from GNU Unifont at the
// whole scale nearest the font's capitals (at least 1x; in font 0 a
// full-width character takes two cells), else as U+FFFD, a box. A
// combining mark is drawn over the character before it. Only a malformed
// byte sequence is drawn as '?'. Sizes below 1 count as 1, above 10 as 10;
// an unknown font number draws as font 0.
//
// A text's box is text_width × text_height with its top-left at (x, top);
// the base line is the box's bottom edge (descenders hang below it).
// Font 0: the box is the character cells. Stroked fonts: text_height is the
// capitals' height, so a capital's ink runs from row top down to row
// top + text_height, the base line; text_width is the sum of the advance
// widths, scaled exactly and rounded once (halves away from zero).
//
// This folder holds the text code: utf8 (decoding), bitmap_glyphs and
// stroke_glyphs (each font's lookup, scale and glyph drawing), glyph_mask
// (masks and their blit), mask_cache, and draw (the measuring and drawing
// loops behind these functions) for printable ASCII; shape (NFC, bidi,
// Arabic joining), unifont (its glyphs, read from the installed file) and
// scripts (the loops for all other text). The glyph tables are generated
// at build time by graphics/fonts/.
// May use: graphics graphics/raster graphics/fonts
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/framebuffer.h"

namespace graphics {

int text_width(int font, int size, std::string_view text);
int text_height(int font, int size);

// Draws text left to right with its box's top-left at (x, top), clipped to
// the frame. Returns where the pen ends: (x + width, top + height), the end
// of the text on its base line.
Point draw_text(Framebuffer& frame, std::uint8_t colour, int font, int size, int x, int top,
                std::string_view text);

// The ink draw_text puts down, as outlines rather than pixels, for writers
// of vector files. Stroked fonts: each stroke as a polyline of the pixels
// its segments join (draw_line between successive points gives the very
// pixels draw_text sets). Font 0: the set pixels as horizontal runs, each
// `rows` rows tall. Unclipped.
struct PixelRun {
  int top, x0, x1, rows;  // pixels x0..x1 of rows top..top + rows - 1
};
struct TextInk {
  std::vector<std::vector<Point>> strokes;
  std::vector<PixelRun> runs;
};
TextInk text_ink(int font, int size, int x, int top, std::string_view text);

// Glyphs are drawn from pixel masks made on first use, one per font, size,
// glyph and (stroked fonts) sub-pixel phase, and kept up to a fixed budget.
// Beyond it, and with the cache off, glyphs are drawn stroke by stroke and
// span by span, to the same pixels. Turning the cache off or on empties
// it; for tests and measurements.
void set_glyph_cache(bool enabled);

// The strokes of a stroked font's (1 or 2) glyph for one character, as
// polylines in font units: x from the glyph's left bound rightward, y from
// the base line downward, the font's capitals cap_height units tall. A
// combining mark's strokes are around its anchor (x from its middle, y from
// its foot). False when the font has no stroked glyph for the character
// (it is then drawn from a bitmap face).
struct GlyphPolylines {
  int advance = 0;  // font units
  int cap_height = 0;
  std::vector<std::vector<Point>> polylines;
};
bool glyph_polylines(int font, char32_t code, GlyphPolylines& out);

}  // namespace graphics
