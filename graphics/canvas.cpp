// The drawing state over one framebuffer. Each call reads the state it
// needs and hands explicit parameters to the rasterizer and the fonts.
#include "graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "graphics/raster.h"
#include "graphics/text.h"

namespace graphics {
namespace {

using i64 = std::int64_t;

int saturate(i64 v) {
  return static_cast<int>(
      std::clamp<i64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::uint8_t colour_index(int colour) { return static_cast<std::uint8_t>(colour & 15); }

int mod360(int degrees) { return (degrees % 360 + 360) % 360; }

// Counterclockwise sweep from start to end in degrees, 0..360.
int sweep_degrees(int start, int end) {
  const i64 d = i64{end} - start;
  if (d >= 360) return 360;
  return static_cast<int>((d % 360 + 360) % 360);
}

// Appends the points of the arc of radius r around (x, y) from `first`
// degrees over `sweep` degrees, both ends included. The chords stray at most
// 0.2 px from the circle (61 of them for a whole circle at r = 150), within a
// budget of 1024 for a whole circle. Successive points come from rotating the
// previous direction, and the last from its own angle, so the end ray is exact.
void add_arc_points(std::vector<Point>& points, int x, int y, int r, int first, int sweep) {
  constexpr double kPi = std::numbers::pi;
  const double step_limit = r > 0 ? 2 * std::acos(1 - std::min(1.0, 0.2 / r)) : kPi / 4;
  const double step_goal = std::clamp(step_limit, 2 * kPi / 1024, kPi / 4);
  const double a0 = first * kPi / 180;
  const double span = sweep * kPi / 180;
  const int n = sweep == 0 ? 0 : static_cast<int>(std::ceil(span / step_goal));
  const double step = n > 0 ? span / n : 0;
  // Nearest integer, halves away from zero (as lround, without its call).
  auto round = [](double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); };
  auto at = [&](double c, double s) {
    // y grows downward, so counterclockwise on screen subtracts the sine.
    return Point{x + round(r * c), y - round(r * s)};
  };
  points.reserve(points.size() + static_cast<std::size_t>(n) + 1);
  double c = std::cos(a0), s = std::sin(a0);
  const double dc = std::cos(step), ds = std::sin(step);
  for (int k = 0; k < n; ++k) {
    points.push_back(at(c, s));
    const double next_c = c * dc - s * ds;
    s = s * dc + c * ds;
    c = next_c;
  }
  points.push_back(at(std::cos(a0 + span), std::sin(a0 + span)));
}

}  // namespace

Canvas::Canvas(int width, int height) : frame_(width, height) {}

void Canvas::setcolor(int colour) { colour_ = colour_index(colour); }

void Canvas::setfillstyle(int pattern, int colour) {
  fill_pattern_ = pattern >= 0 && pattern <= 7 ? pattern : 1;
  fill_colour_ = colour_index(colour);
}

void Canvas::settextjustify(int horizontal, int vertical) {
  if (horizontal >= kLeftText && horizontal <= kRightText) justify_h_ = horizontal;
  if (vertical >= kBottomText && vertical <= kTopText) justify_v_ = vertical;
}

void Canvas::settextstyle(int font, int direction, int size) {
  font_ = font >= 0 && font <= 2 ? font : 0;
  direction_ = direction == 0 ? 0 : 1;
  text_size_ = std::clamp(size, 1, 10);
}

void Canvas::moveto(int x, int y) { cp_ = pen_ = {x, y}; }

void Canvas::lineto(int x, int y) {
  draw_line(frame_, pen_.x, pen_.y, x, y, colour_index(colour_));
  cp_ = pen_ = {x, y};
}

void Canvas::line(int x1, int y1, int x2, int y2) {
  draw_line(frame_, x1, y1, x2, y2, colour_index(colour_));
}

void Canvas::rectangle(int left, int top, int right, int bottom) {
  draw_rect(frame_, left, top, right, bottom, colour_index(colour_));
}

void Canvas::bar(int left, int top, int right, int bottom) {
  fill_rect(frame_, left, top, right, bottom, current_fill());
}

void Canvas::bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const std::uint8_t colour = colour_index(colour_);
  pen_ = {left, top};
  // The fill stops one pixel short so that the outline keeps its colour.
  if (depth <= 0) {
    fill_rect(frame_, left, top, right, bottom, current_fill(), colour);
    return;
  }
  const i64 rise = 3 * i64{depth} / 4;
  // Far ends beyond the int range lie far outside any frame; clamping them
  // cannot change a visible pixel's line.
  const int back_right = saturate(i64{right} + depth);
  const int back_top = saturate(top - rise);
  const int back_bottom = saturate(bottom - rise);
  // The back edge goes in with the front face's rows: a column walked on
  // its own touched a cache line a pixel.
  fill_rect(frame_, left, top, right, bottom, current_fill(), colour,
            Column{back_right, back_top, back_bottom});
  draw_line(frame_, right, bottom, back_right, back_bottom, colour);
  draw_line(frame_, back_right, back_top, right, top, colour);
  if (topflag != 0) {
    const int back_left = saturate(i64{left} + depth);
    draw_line(frame_, left, top, back_left, back_top, colour);
    draw_line(frame_, back_left, back_top, back_right, back_top, colour);
  }
}

void Canvas::pieslice(int x, int y, int start, int end, int radius) {
  if (radius < 0) return;
  const int r = std::min(radius, kMaxRadius);
  pen_ = {x, y};
  if (i64{x} + r < 0 || i64{x} - r > getmaxx() || i64{y} + r < 0 || i64{y} - r > getmaxy()) {
    return;  // out of view, and its arc points might not fit an int
  }
  std::vector<Point> outline{Point{x, y}};
  add_arc_points(outline, x, y, r, mod360(start), sweep_degrees(start, end));
  // For a whole circle the two radii coincide, and their crossings cancel
  // in the even-odd fill.
  fill_polygon(frame_, outline, current_fill(), colour_index(colour_));
}

int Canvas::place_text(int x, int y, std::string_view text) {
  const int w = text_width(font_, text_size_, text);
  const int h = text_height(font_, text_size_);
  const i64 left = i64{x} - (justify_h_ == kCenterText ? w / 2 : justify_h_ == kRightText ? w : 0);
  const i64 top = i64{y} - (justify_v_ == kBottomText ? h : justify_v_ == kVCenterText ? h / 2 : 0);
  // Glyphs stay within a text height of their box (descenders, overhangs);
  // text beyond that is invisible and is not handed to the font code.
  if (left + w + h >= 0 && left - h <= getmaxx() && top + 2 * i64{h} >= 0 && top - h <= getmaxy()) {
    draw_text(frame_, colour_index(colour_), font_, text_size_, static_cast<int>(left),
              static_cast<int>(top), text);
  }
  pen_ = {saturate(left + w), saturate(top + h)};
  return w;
}

void Canvas::outtext(std::string_view text) {
  const int w = place_text(cp_.x, cp_.y, text);
  if (justify_h_ == kLeftText) cp_.x = saturate(i64{cp_.x} + w);
}

void Canvas::outtextxy(int x, int y, std::string_view text) { place_text(x, y, text); }

void Canvas::clearviewport() {
  frame_.clear(0);
  cp_ = pen_ = {};
}

}  // namespace graphics
