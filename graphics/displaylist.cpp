// Painting shapes with the rasterizer, and keeping them for other writers.
#include "graphics/displaylist.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/text/text.h"

namespace graphics {
namespace {

using i64 = std::int64_t;

// Nearest integer, halves away from zero (as lround, without its call).
int round_half_away(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// y grows downward, so counterclockwise on screen subtracts the sine.
Point on_circle(Point c, int r, double cosine, double sine) {
  return Point{c.x + round_half_away(r * cosine), c.y - round_half_away(r * sine)};
}

// Appends the points of the sector's arc, both ends included. The chords
// stray at most 0.2 px from the circle (61 of them for a whole circle at
// r = 150), within a budget of 1024 for a whole circle. Successive points
// come from rotating the previous direction, and the last from its own
// angle, so the end ray is exact.
void add_arc_points(std::vector<Point>& points, const SectorShape& s) {
  constexpr double kPi = std::numbers::pi;
  const int r = s.radius;
  const double step_limit = r > 0 ? 2 * std::acos(1 - std::min(1.0, 0.2 / r)) : kPi / 4;
  const double step_goal = std::clamp(step_limit, 2 * kPi / 1024, kPi / 4);
  const double a0 = s.start * kPi / 180;
  const double span = s.sweep * kPi / 180;
  const int n = s.sweep == 0 ? 0 : static_cast<int>(std::ceil(span / step_goal));
  const double step = n > 0 ? span / n : 0;
  points.reserve(points.size() + static_cast<std::size_t>(n) + 1);
  double c = std::cos(a0), si = std::sin(a0);
  const double dc = std::cos(step), ds = std::sin(step);
  for (int k = 0; k < n; ++k) {
    points.push_back(on_circle(s.centre, r, c, si));
    const double next_c = c * dc - si * ds;
    si = si * dc + c * ds;
    c = next_c;
  }
  points.push_back(sector_point(s, true));
}

struct Painter {
  Framebuffer& frame;

  void operator()(const LineShape& s) const {
    draw_line(frame, s.a.x, s.a.y, s.b.x, s.b.y, s.colour);
  }
  void operator()(const FrameShape& s) const {
    draw_rect(frame, s.left, s.top, s.right, s.bottom, s.colour);
  }
  void operator()(const BoxShape& s) const {
    fill_rect(frame, s.left, s.top, s.right, s.bottom, s.fill);
  }
  void operator()(const Bar3dShape& s) const {
    // The fill stops one pixel short so that the outline keeps its colour.
    if (s.depth <= 0) {
      fill_rect(frame, s.left, s.top, s.right, s.bottom, s.fill, s.colour);
      return;
    }
    // Far ends beyond the int range lie far outside any frame; clamping
    // them cannot change a visible pixel's line.
    const int back_right = saturate(i64{s.right} + s.depth);
    const int back_top = saturate(i64{s.top} - s.rise);
    const int back_bottom = saturate(i64{s.bottom} - s.rise);
    // The back edge goes in with the front face's rows: a column walked on
    // its own touched a cache line a pixel.
    fill_rect(frame, s.left, s.top, s.right, s.bottom, s.fill, s.colour,
              Column{back_right, back_top, back_bottom});
    draw_line(frame, s.right, s.bottom, back_right, back_bottom, s.colour);
    draw_line(frame, back_right, back_top, s.right, s.top, s.colour);
    if (s.top_face) {
      const int back_left = saturate(i64{s.left} + s.depth);
      draw_line(frame, s.left, s.top, back_left, back_top, s.colour);
      draw_line(frame, back_left, back_top, back_right, back_top, s.colour);
    }
  }
  void operator()(const SectorShape& s) const {
    std::vector<Point> outline{s.centre};
    add_arc_points(outline, s);
    // For a whole circle the two radii coincide, and their crossings cancel
    // in the even-odd fill.
    fill_polygon(frame, outline, s.fill, s.colour);
  }
  void operator()(const TextShape& s) const {
    draw_text(frame, s.colour, s.font, s.size, s.x, s.top, s.text);
  }

  static int saturate(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }
};

}  // namespace

Point sector_point(const SectorShape& s, bool end) {
  constexpr double kPi = std::numbers::pi;
  // The same sum as the arc's own walk, so both ends agree to the bit.
  const double a = s.start * kPi / 180 + (end ? s.sweep * kPi / 180 : 0);
  return on_circle(s.centre, s.radius, std::cos(a), std::sin(a));
}

void paint(Framebuffer& frame, const Shape& shape) { std::visit(Painter{frame}, shape); }

void DisplayList::add(const Shape& shape) {
  shapes_.push_back(shape);
  if (auto* text = std::get_if<TextShape>(&shapes_.back())) {
    text->text = texts_.emplace_back(text->text);
    text->ink = static_cast<int>(inks_.size());
    inks_.push_back(text_ink(text->font, text->size, text->x, text->top, text->text));
  }
}

DisplayList::DisplayList(const DisplayList& other)
    : shapes_(other.shapes_), texts_(other.texts_), inks_(other.inks_) {
  // Texts were kept in the order of their shapes.
  std::size_t k = 0;
  for (Shape& shape : shapes_) {
    if (auto* text = std::get_if<TextShape>(&shape)) text->text = texts_[k++];
  }
}

DisplayList& DisplayList::operator=(const DisplayList& other) {
  if (this != &other) *this = DisplayList(other);
  return *this;
}

void DisplayList::clear() {
  shapes_.clear();
  texts_.clear();
  inks_.clear();
}

}  // namespace graphics
