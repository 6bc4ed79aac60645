/*
 * Builds new letters by appending strokes to copies of glyphs the Builder already holds, so the
 * stored glyphs never change. A glyph is one flat vertex list in which pen-up marks separate
 * strokes, and put_mark, put_line, dotless and pair all keep those separators in place. compose
 * reports an absent base or unknown mark by returning nothing, while pair and struck need their
 * letters added beforehand. x_top_ must also be set before dotless can tell a dot from a stem.
 */
#include "graphics/fonts/jhf/compose.h"

namespace jhf {

const std::vector<Mark>& marks() {
  // Marks above stay within y -4..0, which the stacking step in compose relies on. The table is
  // built once, so pointers from find_mark stay valid.
  static const std::vector<Mark> table = {
      {0x0300, false, {{{2, 0}, {-1, -4}}}},                                         // grave
      {0x0301, false, {{{-1, 0}, {2, -4}}}},                                         // acute
      {0x0302, false, {{{-3, -1}, {0, -4}, {3, -1}}}},                               // circumflex
      {0x0303, false, {{{-4, -2}, {-3, -4}, {-1, -4}, {1, -2}, {3, -2}, {4, -4}}}},  // tilde
      {0x0304, false, {{{-3, -2}, {3, -2}}}},                                        // macron
      {0x0306, false, {{{-3, -4}, {-2, -2}, {0, -1}, {2, -2}, {3, -4}}}},            // breve
      {0x0307, false, {{{0, -2}, {0, -1}, {1, -1}, {1, -2}, {0, -2}}}},              // dot above
      {0x0308,
       false,
       {{{-3, -2}, {-3, -1}, {-2, -1}, {-2, -2}, {-3, -2}},
        {{2, -2}, {2, -1}, {3, -1}, {3, -2}, {2, -2}}}},  // diaeresis
      {0x030A,
       false,
       {{{-1, -4},
         {1, -4},
         {2, -3},
         {2, -1},
         {1, 0},
         {-1, 0},
         {-2, -1},
         {-2, -3},
         {-1, -4}}}},                                                       // ring
      {0x030B, false, {{{-3, 0}, {0, -4}}, {{1, 0}, {4, -4}}}},             // double acute
      {0x030C, false, {{{-3, -4}, {0, -1}, {3, -4}}}},                      // caron
      {0x0323, true, {{{0, 2}, {0, 3}, {1, 3}, {1, 2}, {0, 2}}}},           // dot below
      {0x0326, true, {{{1, 2}, {1, 3}, {0, 5}}}},                           // comma below
      {0x0327, true, {{{0, 0}, {0, 2}, {2, 3}, {2, 4}, {0, 5}, {-2, 5}}}},  // cedilla
      {0x0328, true, {{{0, 0}, {-2, 2}, {-2, 4}, {0, 5}, {2, 5}}}},         // ogonek
  };
  return table;
}

namespace {

const Mark* find_mark(char32_t code) {
  for (const Mark& m : marks())
    if (m.code == code) return &m;
  return nullptr;
}

}  // namespace

void Builder::put_mark(std::vector<Vertex>& out, const Mark& mark, int x, int y) const {
  for (int w = 0; w < weight_; ++w) {
    for (const auto& stroke : mark.strokes) {
      // Without a pen-up the new stroke would be joined to the last vertex already there.
      if (!out.empty()) out.push_back({kPenUp, 0});
      for (const Vertex& v : stroke) out.push_back({x + v.x + w, y + v.y});
    }
  }
}

void Builder::put_line(std::vector<Vertex>& out, Vertex a, Vertex b) const {
  for (int w = 0; w < weight_; ++w) {
    if (!out.empty()) out.push_back({kPenUp, 0});
    out.push_back({a.x + w, a.y});
    out.push_back({b.x + w, b.y});
  }
}

std::optional<Glyph> Builder::compose(char32_t base_code,
                                      const std::vector<char32_t>& mark_codes) const {
  const Glyph* base = find(base_code);
  if (base == nullptr) return std::nullopt;
  Glyph g = *base;
  bool above = false;
  for (char32_t m : mark_codes) above |= find_mark(m) != nullptr && !find_mark(m)->below;
  // i and j lose their dot under a mark above.
  if (above && (base_code == 'i' || base_code == 'j' || base_code == U'і' || base_code == U'ј'))
    g.vertices = dotless(g.vertices);
  // Measured once, after any dot is gone and before marks are added, so every mark is placed by
  // the bare letter.
  const Extent e = extent(g.vertices);
  if (e.empty()) return std::nullopt;
  int top = e.y0 - 2;  // foot of the next mark above
  const int mid = (e.x0 + e.x1 + 1) / 2;
  for (char32_t code : mark_codes) {
    const Mark* mark = find_mark(code);
    if (mark == nullptr) return std::nullopt;
    // A caron on a letter with an ascender (ď ľ ť Ľ) is a comma beside
    // its top.
    if (code == 0x030C &&
        (base_code == 'd' || base_code == 'l' || base_code == 't' || base_code == 'L')) {
      // Right of the ascender's top (l, L: of its serif).
      int top_right = e.x0;
      // One unit of slack: with the top at -21, vertices at -21 and -20 count.
      for (const Vertex& v : g.vertices)
        if (v.x != kPenUp && v.y <= e.y0 + 1) top_right = std::max(top_right, v.x);
      const int x = base_code == 'd' ? e.x1 + 3 : base_code == 't' ? mid + 3 : top_right + 3;
      put_line(g.vertices, {x + 1, e.y0}, {x - 1, e.y0 + 5});
      // Only this mark stands beside the letter, so only it may widen the right bound.
      g.right = std::max(g.right, x + 3);
      continue;
    }
    if (mark->below) {
      // An ogonek hangs from the right foot, a cedilla from the middle;
      // on g, with its descender, a cedilla turns into a comma above.
      if (code == 0x0327 && base_code == 'g') {
        // With the letter's top at -14, top is -16: the comma spans -20 to -17 and the next mark's
        // foot moves to -23.
        put_line(g.vertices, {mid, top - 4}, {mid + 1, top - 1});
        top -= 7;
        continue;
      }
      // Ink up to 2 units below the base line counts as resting on it; a deeper descender pushes
      // the mark down to its lowest point.
      put_mark(g.vertices, *mark, code == 0x0328 ? e.x1 - 2 : mid, e.y1 > 2 ? e.y1 : 0);
      continue;
    }
    put_mark(g.vertices, *mark, mid, top);
    // Four units of mark plus a gap of two: feet at -16, then -22.
    top -= 6;
  }
  return g;
}

std::vector<Vertex> Builder::dotless(const std::vector<Vertex>& vertices) const {
  std::vector<Vertex> out, run;
  auto flush = [&] {
    if (run.empty()) return;
    // A run is kept if its lowest point reaches the x-height, give or take a unit. With x_top_ at
    // -14, a dot ending at -19 goes and a stem ending at 0 stays.
    if (extent(run).y1 >= x_top_ - 1) {
      if (!out.empty()) out.push_back({kPenUp, 0});
      out.insert(out.end(), run.begin(), run.end());
    }
    run.clear();
  };
  for (const Vertex& v : vertices) {
    if (v.x == kPenUp) {
      flush();
    } else {
      run.push_back(v);
    }
  }
  // The last run has no pen-up after it to flush it.
  flush();
  return out;
}

Glyph Builder::pair(char32_t a, char32_t b, int gap) const {
  Glyph g = *find(a);
  const Glyph& second = *find(b);
  // With right 19 and gap 3, the second glyph shifts by 16. Pen-up marks are copied unshifted, or
  // they would become coordinates.
  const int dx = g.right - gap;
  if (!g.vertices.empty() && !second.vertices.empty()) g.vertices.push_back({kPenUp, 0});
  for (const Vertex& v : second.vertices)
    g.vertices.push_back(v.x == kPenUp ? v : Vertex{v.x + dx, v.y});
  g.right = dx + second.right;
  return g;
}

Glyph Builder::struck(char32_t code, Vertex a, Vertex b) const {
  Glyph g = *find(code);
  put_line(g.vertices, a, b);
  return g;
}

}  // namespace jhf
