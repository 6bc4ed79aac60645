// The stroked fonts' scales, and their glyphs drawn as strokes or made
// into masks.
#include "graphics/text/stroke_glyphs.h"

#include <array>
#include <climits>
#include <numeric>

#include "graphics/raster/raster.h"

namespace graphics::text_detail {

namespace {

struct Ratio {
  int num;
  int den;
};

// Glyph scale by size 1..10 (size 4 is the native scale).
constexpr Ratio kSizeScale[10] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                  {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

// Capital height in pixels at size 4, chosen for the charts' fixed layouts:
// triplex capitals are 30 px tall at size 5 (22.5 · 4/3); the small font's
// are 7 px at size 4, so a size-5 label under the bar axis and a size-8
// value in the 30 px above a bar both fit. With the Hershey Roman faces'
// 21-unit capitals that is 15/14 and 1/3 pixel per unit.
constexpr Ratio kTriplexCap = {45, 2};
constexpr Ratio kSmallCap = {7, 1};

Scale make_scale(const fd::StrokeFont& font, int size) {
  const Ratio cap = &font == &fd::kTriplex ? kTriplexCap : kSmallCap;
  const Ratio by_size = kSizeScale[size - 1];
  const std::int64_t den = std::int64_t{cap.den} * font.cap_height * by_size.den;
  const std::uint64_t two_den = 2 * static_cast<std::uint64_t>(den);
  return {std::int64_t{cap.num} * by_size.num, den, (std::uint64_t{1} << 40) / two_den + 1,
          std::min<std::uint64_t>(std::uint64_t{1} << 24, (std::uint64_t{1} << 40) / two_den)};
}

}  // namespace

const StrokeSize& stroke_size(const fd::StrokeFont& font, int size) {
  using Table = std::array<std::array<StrokeSize, 10>, 2>;
  static const Table table = [] {
    Table t;
    for (int f = 0; f < 2; ++f) {
      const fd::StrokeFont& font = f == 0 ? fd::kTriplex : fd::kSmall;
      for (int s = 1; s <= 10; ++s) {
        const Scale scale = make_scale(font, s);
        const std::int64_t g = std::gcd(scale.num, scale.den);
        const int phases = static_cast<int>(scale.den / g);
        t[f][s - 1] = {scale, phases, scale.num / g, scale.px(font.cap_height),
                       ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(phases) - 1) /
                           static_cast<std::uint64_t>(phases)};
      }
    }
    return t;
  }();
  return table[&font == &fd::kTriplex ? 0 : 1][clamp_size(size) - 1];
}

int find_stroke_glyph(const fd::StrokeFont& font, char32_t code) {
  const std::int64_t index = std::int64_t{code} - font.first_char;
  if (index >= 0 && index < font.glyph_count) return static_cast<int>(index);
  const fd::CodeIndex* end = font.codes + font.code_count;
  const fd::CodeIndex* it = std::lower_bound(
      font.codes, end, code, [](const fd::CodeIndex& e, char32_t v) { return e.code < v; });
  return it != end && it->code == code ? it->index : -1;
}

std::int64_t stroke_units(const fd::StrokeFont& font, std::string_view text) {
  std::int64_t units = 0;
  for (std::size_t i = 0; i < text.size();) units += stroke_glyph(font, next_char(text, i)).advance;
  return units;
}

void glyph_strokes(Framebuffer& frame, std::uint8_t colour, const fd::StrokeFont& font,
                   const fd::StrokeGlyph& glyph, const Scale& scale, int left, std::int64_t origin,
                   int base) {
  const fd::StrokeVertex* v = font.vertices + glyph.first;
  bool down = false;
  Point last{};
  for (int k = 0; k < glyph.count; ++k) {
    if (v[k].x == fd::kPenUp) {
      down = false;
      continue;
    }
    const Point p{left + scale.px(origin + v[k].x), base + scale.px(v[k].y)};
    if (down) draw_line(frame, last.x, last.y, p.x, p.y, colour);
    last = p;
    down = true;
  }
}

// Where a stroked glyph's pixels fall depends on its origin only through
// the origin's phase: with the scale reduced to N/D pixels a unit, an origin
// of q·D + r units puts every vertex exactly q·N pixels right of where
// origin r puts it (vertex x and origins are never negative, so the
// rounding agrees). One mask per glyph and phase r is therefore exact.
GlyphMask stroke_mask(const fd::StrokeFont& font, const fd::StrokeGlyph& glyph, const Scale& scale,
                      int phase) {
  const fd::StrokeVertex* v = font.vertices + glyph.first;
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (int k = 0; k < glyph.count; ++k) {
    if (v[k].x == fd::kPenUp) continue;
    const int x = scale.px(std::int64_t{phase} + v[k].x), y = scale.px(v[k].y);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  if (x0 > x1) return {};  // no ink (a space)
  return make_mask(x0, y0, x1 - x0 + 1, y1 - y0 + 1, [&](Framebuffer& f, int dx, int dy) {
    glyph_strokes(f, 1, font, glyph, scale, dx, phase, dy);
  });
}

}  // namespace graphics::text_detail
