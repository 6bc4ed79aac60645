// Writing a glyph set as C++: one StrokeFont table (graphics/fonts/fontdata.h)
// with its vertices, glyphs and code index, ASCII first, indexed directly,
// then the rest by code point.
#pragma once

#include <map>
#include <string>

#include "graphics/fonts/jhf/glyph.h"

namespace jhf {

// The .jhf files a table was made from, named in its opening comment.
struct Sources {
  std::string latin, greek, cyrillic;
};

// Writes `glyphs` (normalised: x from the left bound, y from the base line;
// every ASCII character among them) to out_path as the StrokeFont `symbol`.
// cap_height and x_top (the top of 'x', negative) are the face's metrics.
// A glyph or a table beyond the table's field widths ends the build step.
void write_table(const std::string& out_path, const std::string& symbol,
                 const std::map<char32_t, Glyph>& glyphs, int cap_height, int x_top,
                 const Sources& sources);

}  // namespace jhf
