// A chart in character cells that reads like the window: the shapes as
// block symbols in their colours, every text of the chart as terminal
// text in its own colour at the cell where the chart has it.
//
// Both come from the screen's display list, the shapes painted anew
// without the texts (so that no smudge of letter pixels is left), the
// texts set in the terminal's own font. Without a list the frame itself is
// the shapes and there are no texts.
//
// A text sits on the row of its vertical middle and keeps its anchor (left
// edge, middle or right edge, as it was placed); texts that continue one
// another on a line (a number and its per cent sign) are one text. Wide
// characters take two cells, combining marks stay in their base's cell,
// right-to-left text comes in the visual order the chart draws. A text
// that would meet one already set moves to the nearest free place (a row
// up or down first), so that no two are ever mixed letter by letter; one
// wider than the picture is cut at its edge, one with no room left is not
// written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/displaylist.h"
#include "graphics/framebuffer.h"

namespace graphics {

// Which symbols a terminal's font has.
enum class CellGlyphs {
  kQuadrants,  // UTF-8 with the quadrant and half blocks (U+2580..U+259F)
  kFullBlock,  // UTF-8 with only the full block (every Linux console font)
  kAscii,      // a non-UTF-8 locale: areas as coloured spaces, texts ASCII
  kPlain,      // UTF-8 without colours: one colour a cell, for plain_lines
};

// How colours are sent.
enum class CellColours {
  kAnsi16,  // the 16 ANSI colours (30-37/90-97, 40-47/100-107)
  kDirect,  // the palette's exact RGB (38;2 / 48;2)
};

struct Cell {
  std::string glyph;            // its UTF-8 bytes; "" for the right half of a wide character
  std::uint8_t fg = 0, bg = 0;  // palette indices
  bool text = false;            // a character of one of the chart's texts
};

struct CellGrid {
  int cols = 0, rows = 0;
  std::vector<Cell> cells;  // row by row
  const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * cols + x]; }
};

// The chart (frame with its display list, or nullptr) in cols × rows cells,
// each at least 1.
CellGrid cell_grid(const Framebuffer& frame, const DisplayList* list, int cols, int rows,
                   CellGlyphs glyphs);

// The grid with its top-left cell at screen row `row`, column `col` (both
// from 1): a cursor move at each row, the colours as asked, attributes
// reset at the end.
std::string encode_cells(const CellGrid& grid, int row, int col, CellColours colours);

// The grid as plain lines for a terminal without escape sequences (a line
// printer's picture): each area colour as its own ASCII character, the
// texts as they are; trailing spaces dropped, each line ended by CR LF.
std::string plain_lines(const CellGrid& grid);

// What this terminal and locale take, from the environment: plain lines
// for TERM=dumb or no TERM (no escape sequence at all); ASCII when the
// locale's character set (nl_langinfo(CODESET) under LC_CTYPE's setting)
// is not UTF-8; only the full block on the Linux console (TERM=linux),
// whose fonts do not all have the half and quadrant blocks; direct colour
// where COLORTERM says truecolor or 24bit.
//
// Terminals that put right-to-left text in order themselves (VTE, mlterm,
// Konsole) would reverse the texts, which come in visual order, a second
// time: `enter` turns that off while the chart is up and `leave` turns it
// back on. VTE takes ECMA-48's BDSM (CSI 8 l: explicit, CSI 8 h: implicit,
// its default), which others ignore; mlterm only its own setting
// (OSC 5379 use_ctl), sent where MLTERM says it is mlterm.
struct CellStyle {
  bool plain = false;
  CellGlyphs glyphs = CellGlyphs::kQuadrants;
  CellColours colours = CellColours::kAnsi16;
  std::string enter, leave;
};
CellStyle cell_style_from_environment();

// The ASCII character plain_lines shows for a palette index.
char plain_char(int index);

// The terminal's columns for one character: 2 for East Asian wide and
// full-width ones, 0 for combining marks and format characters, else 1.
int cell_width(char32_t code);

}  // namespace graphics
