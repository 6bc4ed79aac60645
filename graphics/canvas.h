// The stateful drawing surface: one framebuffer plus the one drawing state
// (colour, fill, text style, justification, current position and pen).
// Coordinates are pixels, (0, 0) top left, y downward; rectangle corners are
// inclusive and may come in either order. Angles are whole degrees,
// counterclockwise from 3 o'clock. Everything is clipped quietly at the
// frame's edges; no argument value is undefined (see each call). Positions
// that would pass the int range (CP after text, far corners) saturate.
//
// The CP (current position) is what moveto/lineto/outtext use as their
// anchor; the pen is where the last drawn stroke ended. They differ only
// after text, pieslice and bar3d, which move the pen but not the CP.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/displaylist.h"
#include "graphics/framebuffer.h"
#include "graphics/raster/raster.h"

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

  // Colour numbers keep their low four bits (colour & 15): 16 is 0, -1 is 15.
  // setcolor: lines, outlines and text.
  void setcolor(int colour);
  // Fill of bar, bar3d and pieslice: pattern 0 background (colour 0), 1
  // solid, 2 horizontal lines, 3 thin /, 4 thick /, 5 thick \, 6 thin \,
  // 7 light cross-hatch (raster/raster.h); any other pattern is recorded as 1.
  void setfillstyle(int pattern, int colour);
  // Places the text box (text_width × text_height, bottom = base line) by
  // its anchor: horizontal 0 left, 1 centre, 2 right; vertical 0 base line,
  // 1 centre, 2 top. Centring shifts by half the size, rounded down. A value
  // outside 0..2 leaves that setting as it was.
  void settextjustify(int horizontal, int vertical);
  // Unknown fonts (not 0..2) become 0; sizes are clamped to 1..10. Any
  // direction but 0 is recorded as 1, yet all text is drawn horizontally
  // and follows the rules of horizontal text.
  void settextstyle(int font, int direction, int size);

  // CP and pen to (x, y).
  void moveto(int x, int y);
  // Line from the pen (not the CP) to (x, y); CP and pen end there.
  void lineto(int x, int y);
  // Nearest-pixel line, both ends drawn, the same pixels either way round.
  // line, rectangle and bar leave CP and pen alone.
  void line(int x1, int y1, int x2, int y2);
  void rectangle(int left, int top, int right, int bottom);
  // Filled with the fill, no outline.
  void bar(int left, int top, int right, int bottom);
  // Front face filled one pixel inside its outline (left+1..right-1,
  // top+1..bottom-1), the outline in the drawing colour; the right side and,
  // when topflag != 0, the top face as outlines set back by
  // (+depth, -(3 × depth) / 4), e.g. (+10, -7). depth <= 0 draws the front
  // only. The pen ends at the front's (left, top); the CP stays.
  void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
  // Sector around (x, y) from start counterclockwise to end, filled with the
  // fill, arc and both radii in the drawing colour. start is taken modulo
  // 360; end - start >= 360 is the whole disc (its two radii coincide at
  // start); otherwise the sweep is (end - start) mod 360, so end < start
  // wraps past 0 (300..60 spans 120 degrees) and end == start mod 360 draws
  // only the radius at start. radius 0 is the centre pixel; a negative
  // radius draws nothing and changes nothing. Radii above kMaxRadius are
  // drawn as kMaxRadius. The pen ends at the centre; the CP stays.
  static constexpr int kMaxRadius = 1 << 24;
  void pieslice(int x, int y, int start, int end, int radius);
  // Text in the drawing colour at the CP; the CP advances by the text's
  // width only under left justification. The pen ends at the text's end on
  // its base line (right/base-line justified: the anchor itself).
  void outtext(std::string_view text);
  // The same at (x, y); the CP stays.
  void outtextxy(int x, int y, std::string_view text);
  // Clears the frame to colour 0; CP and pen to (0, 0); the rest stays.
  void clearviewport();

  // With recording on, every shape drawn is also kept, from the last
  // clearviewport on (or from recording's start); off (the default) keeps
  // nothing and drops what was kept.
  void set_recording(bool on);
  // The shapes since the last clear, or nullptr when not recording.
  const DisplayList* display_list() const { return list_.get(); }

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
  Fill current_fill() const { return {fill_pattern_, static_cast<std::uint8_t>(fill_colour_)}; }
  // Draws text justified about (x, y), moves the pen; returns its width.
  int place_text(int x, int y, std::string_view text);
  // Paints the shape and keeps it when recording: each call's one shape.
  void draw(const Shape& shape) {
    paint(frame_, shape);
    if (list_) list_->add(shape);
  }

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
  std::unique_ptr<DisplayList> list_;
};

}  // namespace graphics
