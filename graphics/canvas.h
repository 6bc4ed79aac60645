// The stateful drawing surface: one framebuffer plus the one drawing state
// (colour, fill, text style, justification, current position and pen).
// Coordinates are pixels, (0, 0) top left, y downward; rectangle corners are
// inclusive and may come in either order. Angles are whole degrees,
// counterclockwise from 3 o'clock. Everything is clipped quietly at the
// frame's edges; no argument value is undefined (see each call).
//
// The CP (current position) is what moveto/lineto/outtext use as their
// anchor; the pen is where the last drawn stroke ended. They differ only
// after text, pieslice and bar3d, which move the pen but not the CP.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/framebuffer.h"

namespace graphics {

enum TextJustify { kLeftText = 0, kCenterText = 1, kRightText = 2 };
enum TextVertical { kBottomText = 0, kVCenterText = 1, kTopText = 2 };

class Canvas {
 public:
  // A cleared frame (colour 0) and the default state: colour 15, solid fill
  // in 15, font 0 horizontal at size 1, left/top justified, CP and pen (0, 0).
  explicit Canvas(int width = kScreenWidth, int height = kScreenHeight);

  const Framebuffer& frame() const { return frame_; }
  Framebuffer& frame() { return frame_; }
  int getmaxx() const { return frame_.width() - 1; }
  int getmaxy() const { return frame_.height() - 1; }

  void setcolor(int colour);
  void setfillstyle(int pattern, int colour);
  void settextjustify(int horizontal, int vertical);
  void settextstyle(int font, int direction, int size);

  void moveto(int x, int y);
  void lineto(int x, int y);
  void line(int x1, int y1, int x2, int y2);
  void rectangle(int left, int top, int right, int bottom);
  void bar(int left, int top, int right, int bottom);
  void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
  void pieslice(int x, int y, int start, int end, int radius);
  void outtext(std::string_view text);
  void outtextxy(int x, int y, std::string_view text);
  void clearviewport();

  // State, for the interface layer and tests.
  int colour() const { return colour_; }
  int fill_pattern() const { return fill_pattern_; }
  int fill_colour() const { return fill_colour_; }
  int font() const { return font_; }
  int direction() const { return direction_; }
  int text_size() const { return text_size_; }
  int justify_h() const { return justify_h_; }
  int justify_v() const { return justify_v_; }
  Point cp() const { return cp_; }
  Point pen() const { return pen_; }

 private:
  Framebuffer frame_;
  int colour_ = 15;
  int fill_pattern_ = 1;
  int fill_colour_ = 15;
  int font_ = 0;
  int direction_ = 0;
  int text_size_ = 1;
  int justify_h_ = kLeftText;
  int justify_v_ = kTopText;
  Point cp_{};
  Point pen_{};
};

}  // namespace graphics
