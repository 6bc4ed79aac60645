// Reading Hershey fonts in the .jhf format.
//
// A .jhf glyph is a record: a 5-column glyph number, a 3-column count of
// coordinate pairs, then the pairs, each coordinate a character minus 'R'.
// The first pair is the left and right bound; " R" lifts the pen. A record
// longer than a line continues on the following lines. Records follow one
// another in ASCII order from the space.
#pragma once

#include <string>
#include <vector>

#include "graphics/fonts/jhf/glyph.h"

namespace jhf {

// The glyphs of ASCII kFirstChar..kLastChar, in that order, with bounds
// moved where the ink passes them. Any fault in the file ends the build
// step with its line number.
std::vector<Glyph> read_jhf(const std::string& path);

// A face's base line: the lowest ink of its 'H' position (H, Eta, Zhe).
int base_of(const std::vector<Glyph>& face, const std::string& path);

// A glyph moved so that its left bound is x 0 and its base line y 0, the
// form the table holds.
Glyph normalised(const Glyph& g, int base);

}  // namespace jhf
