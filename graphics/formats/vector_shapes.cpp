// The shapes as areas and strokes, for the vector writers.
#include "graphics/formats/vector_shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "graphics/bit_runs.h"
#include "graphics/raster/raster.h"

namespace graphics::vector_shapes {
namespace {

int clamp_int(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

void line(Sink& sink, Point a, Point b, std::uint8_t colour) {
  if (a.x == b.x || a.y == b.y) {
    sink.box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
             Paint{nullptr, colour});
    return;
  }
  sink.line(a, b, colour);
}

void frame(Sink& sink, i64 left, i64 top, i64 right, i64 bottom, std::uint8_t colour) {
  if (right - left < 2 || bottom - top < 2) {
    sink.box(left, top, right, bottom, Paint{nullptr, colour});
    return;
  }
  sink.frame(left, top, right, bottom, colour);
}

void bar3d(Sink& sink, const Bar3dShape& s) {
  if (i64{s.right} - s.left >= 2 && i64{s.bottom} - s.top >= 2) {
    sink.box(i64{s.left} + 1, i64{s.top} + 1, i64{s.right} - 1, i64{s.bottom} - 1,
             paint_of(s.fill));
  }
  frame(sink, s.left, s.top, s.right, s.bottom, s.colour);
  if (s.depth <= 0) return;
  const int back_right = clamp_int(i64{s.right} + s.depth);
  const int back_top = clamp_int(i64{s.top} - s.rise);
  const int back_bottom = clamp_int(i64{s.bottom} - s.rise);
  line(sink, {back_right, back_top}, {back_right, back_bottom}, s.colour);
  line(sink, {s.right, s.bottom}, {back_right, back_bottom}, s.colour);
  line(sink, {back_right, back_top}, {s.right, s.top}, s.colour);
  if (s.top_face) {
    const int back_left = clamp_int(i64{s.left} + s.depth);
    line(sink, {s.left, s.top}, {back_left, back_top}, s.colour);
    line(sink, {back_left, back_top}, {back_right, back_top}, s.colour);
  }
}

// The arc is the true circle through the pixel centres; the radii end at
// the rounded points the rasterizer's outline has, joined to the arc's
// exact ends by segments shorter than a pixel.
void sector(Sink& sink, const SectorShape& s) {
  if (s.radius == 0) {
    sink.box(s.centre.x, s.centre.y, s.centre.x, s.centre.y, Paint{nullptr, s.colour});
    return;
  }
  const Point p0 = sector_point(s, false), p1 = sector_point(s, true);
  if (s.sweep == 0) {
    line(sink, s.centre, p0, s.colour);
    return;
  }
  SectorPath path;
  path.cx = s.centre.x + 0.5;
  path.cy = s.centre.y + 0.5;
  path.r = s.radius;
  path.fill = paint_of(s.fill);
  path.colour = s.colour;
  if (s.sweep >= 360) {
    sink.disc(path.cx, path.cy, path.r, path.fill, s.colour);
    line(sink, s.centre, p0, s.colour);
    return;
  }
  constexpr double kPi = std::numbers::pi;
  path.a0 = s.start * kPi / 180;
  path.a1 = path.a0 + s.sweep * kPi / 180;
  path.x0 = path.cx + path.r * std::cos(path.a0);
  path.y0 = path.cy - path.r * std::sin(path.a0);
  path.x1 = path.cx + path.r * std::cos(path.a1);
  path.y1 = path.cy - path.r * std::sin(path.a1);
  // The joins are left out where the rounded end is the exact one.
  const auto near = [](double x, double y, Point p) {
    return std::abs(x - (p.x + 0.5)) < 0.005 && std::abs(y - (p.y + 0.5)) < 0.005;
  };
  path.centre = s.centre;
  path.p0 = p0;
  path.p1 = p1;
  path.join0 = !near(path.x0, path.y0, p0);
  path.join1 = !near(path.x1, path.y1, p1);
  path.large = s.sweep > 180;
  sink.sector(path);
}

void text(Sink& sink, const TextShape& s, const TextInk& ink) {
  if (!ink.strokes.empty() || !ink.runs.empty()) {
    // Runs that continue the run above them unchanged grow it instead:
    // a glyph's vertical strokes become one rectangle each.
    std::vector<PixelRun> runs;
    for (const PixelRun& run : ink.runs) {
      auto above = std::find_if(runs.rbegin(), runs.rend(), [&](const PixelRun& r) {
        return r.x0 == run.x0 && r.x1 == run.x1 && i64{r.top} + r.rows == run.top;
      });
      if (above != runs.rend()) {
        above->rows += run.rows;
      } else {
        runs.push_back(run);
      }
    }
    sink.text_ink(ink.strokes, runs, s.colour);
  }
  if (!s.text.empty() && s.width > 0 && s.height > 0) sink.text(s);
}

}  // namespace

bool solid_fill(const Fill& fill, std::uint8_t& colour) {
  const std::uint8_t first = pattern_row(fill.pattern, 0);
  for (int y = 1; y < 8; ++y) {
    if (pattern_row(fill.pattern, y) != first) return false;
  }
  if (first != 0 && first != 0xFF) return false;
  colour = first != 0 ? fill.colour & 15 : 0;
  return true;
}

Paint paint_of(const Fill& fill) {
  std::uint8_t colour = 0;
  if (solid_fill(fill, colour)) return Paint{nullptr, colour};
  return Paint{&fill, static_cast<std::uint8_t>(fill.colour & 15)};
}

std::vector<Fill> tiled_fills(const DisplayList& list) {
  std::vector<Fill> fills;
  const auto key = [](const Fill& f) { return std::pair(f.pattern, f.colour & 15); };
  for (const Shape& shape : list.shapes()) {
    const Fill* fill = nullptr;
    if (const auto* s = std::get_if<BoxShape>(&shape)) fill = &s->fill;
    if (const auto* s = std::get_if<Bar3dShape>(&shape)) fill = &s->fill;
    if (const auto* s = std::get_if<SectorShape>(&shape)) fill = &s->fill;
    std::uint8_t colour = 0;
    if (fill == nullptr || solid_fill(*fill, colour)) continue;
    const auto at = std::lower_bound(fills.begin(), fills.end(), *fill,
                                     [&](const Fill& a, const Fill& b) { return key(a) < key(b); });
    if (at == fills.end() || key(*at) != key(*fill)) fills.insert(at, *fill);
  }
  return fills;
}

std::vector<TileRun> tile_runs(const Fill& fill) {
  std::vector<TileRun> runs;
  for (int y = 0; y < 8; ++y) {
    for_each_bit_run(pattern_row(fill.pattern, y), 8, [&](int start, int end) {
      runs.push_back({start, y, end - start});
    });
  }
  return runs;
}

void walk(const DisplayList& list, Sink& sink) {
  for (const Shape& shape : list.shapes()) {
    if (const auto* s = std::get_if<LineShape>(&shape)) {
      line(sink, s->a, s->b, s->colour);
    } else if (const auto* s = std::get_if<FrameShape>(&shape)) {
      frame(sink, s->left, s->top, s->right, s->bottom, s->colour);
    } else if (const auto* s = std::get_if<BoxShape>(&shape)) {
      sink.box(s->left, s->top, s->right, s->bottom, paint_of(s->fill));
    } else if (const auto* s = std::get_if<Bar3dShape>(&shape)) {
      bar3d(sink, *s);
    } else if (const auto* s = std::get_if<SectorShape>(&shape)) {
      sector(sink, *s);
    } else if (const auto* s = std::get_if<TextShape>(&shape)) {
      text(sink, *s, list.ink(*s));
    }
  }
}

}  // namespace graphics::vector_shapes
