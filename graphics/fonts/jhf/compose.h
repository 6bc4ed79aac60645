// The diacritics of our own and the letters built from the faces' glyphs:
// a base letter with marks (from its canonical decomposition), two
// glyphs side by side, a letter struck through.
//
// The marks are strokes in the faces' units (capitals 21 units tall). Marks
// above sit over the letter's own top (the x-height of a small letter, the
// cap height of a capital), marks below hang from the base line.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "graphics/fonts/jhf/glyph.h"

namespace jhf {

// A diacritic: strokes around (0, 0), the middle of its foot for a mark
// above (y up is negative) or of its top for a mark below.
struct Mark {
  char32_t code;
  bool below;
  std::vector<std::vector<Vertex>> strokes;
};

// Every diacritic we draw, by combining code point.
const std::vector<Mark>& marks();

// The glyph set of one table, by code point, and the ways to build more
// glyphs from those it holds. Strokes of our own are drawn `weight` times,
// a unit apart, to match the faces' line weight.
class Builder {
 public:
  explicit Builder(int weight) : weight_(weight) {}

  void add(char32_t code, Glyph glyph) { glyphs_.emplace(code, std::move(glyph)); }
  const Glyph* find(char32_t code) const {
    auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : &it->second;
  }
  const std::map<char32_t, Glyph>& glyphs() const { return glyphs_; }

  // Strokes of `mark` with its anchor at (x, y), once or `weight` times.
  void put_mark(std::vector<Vertex>& out, const Mark& mark, int x, int y) const;
  void put_line(std::vector<Vertex>& out, Vertex a, Vertex b) const;

  // The letter base with the marks of a decomposition, or nothing when a
  // mark is not one of ours.
  std::optional<Glyph> compose(char32_t base_code, const std::vector<char32_t>& mark_codes) const;

  // Strokes wholly above the x-height dropped: i without its dot.
  std::vector<Vertex> dotless(const std::vector<Vertex>& vertices) const;

  // Two glyphs side by side (æ, œ, ĳ), the second `gap` units closer.
  Glyph pair(char32_t a, char32_t b, int gap) const;

  // A letter with a stroke of our own across it (ø, ł, đ, ħ).
  Glyph struck(char32_t code, Vertex a, Vertex b) const;

  int x_top_ = 0;  // top of 'x': the x-height, negative

 private:
  int weight_;
  std::map<char32_t, Glyph> glyphs_;
};

}  // namespace jhf
