// The drawing state over one framebuffer. Each call reads the state it
// needs and hands explicit parameters to the rasterizer and the fonts.
#include "graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "graphics/raster/raster.h"
#include "graphics/text/text.h"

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
  draw(LineShape{pen_, {x, y}, colour_index(colour_)});
  cp_ = pen_ = {x, y};
}

void Canvas::line(int x1, int y1, int x2, int y2) {
  draw(LineShape{{x1, y1}, {x2, y2}, colour_index(colour_)});
}

void Canvas::rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  draw(FrameShape{left, top, right, bottom, colour_index(colour_)});
}

void Canvas::bar(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  draw(BoxShape{left, top, right, bottom, current_fill()});
}

void Canvas::bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  pen_ = {left, top};
  const int d = std::max(depth, 0);
  draw(Bar3dShape{left, top, right, bottom, d, saturate(3 * i64{d} / 4), topflag != 0,
                  current_fill(), colour_index(colour_)});
}

void Canvas::pieslice(int x, int y, int start, int end, int radius) {
  if (radius < 0) return;
  const int r = std::min(radius, kMaxRadius);
  pen_ = {x, y};
  if (i64{x} + r < 0 || i64{x} - r > getmaxx() || i64{y} + r < 0 || i64{y} - r > getmaxy()) {
    return;  // out of view, and its arc points might not fit an int
  }
  draw(SectorShape{
      {x, y}, r, mod360(start), sweep_degrees(start, end), current_fill(), colour_index(colour_)});
}

int Canvas::place_text(int x, int y, std::string_view text) {
  const int w = text_width(font_, text_size_, text);
  const int h = text_height(font_, text_size_);
  const i64 left = i64{x} - (justify_h_ == kCenterText ? w / 2 : justify_h_ == kRightText ? w : 0);
  const i64 top = i64{y} - (justify_v_ == kBottomText ? h : justify_v_ == kVCenterText ? h / 2 : 0);
  // Glyphs stay within a text height of their box (descenders, overhangs);
  // text beyond that is invisible and is not handed to the font code.
  if (left + w + h >= 0 && left - h <= getmaxx() && top + 2 * i64{h} >= 0 && top - h <= getmaxy()) {
    draw(TextShape{font_, text_size_, static_cast<int>(left), static_cast<int>(top), w, h,
                   colour_index(colour_), text, -1, static_cast<std::uint8_t>(justify_h_)});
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
  if (list_) list_->clear();
}

void Canvas::set_recording(bool on) {
  if (!on) {
    list_.reset();
  } else if (!list_) {
    list_ = std::make_unique<DisplayList>();
  }
}

}  // namespace graphics
