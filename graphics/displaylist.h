// What the canvas's drawing calls resolve to: shapes in pixel coordinates,
// the drawing state already applied (colours, fill, text style and
// placement). The canvas turns each call into one shape and paints it, so
// the framebuffer is always the shapes' picture; when a display list is
// attached it also keeps them, and anything that writes the chart in
// another form (an SVG file) reads the same shapes instead of drawing the
// charts a second time.
//
// Pixel conventions: a pixel (x, y) is the unit square from (x, y) to
// (x + 1, y + 1) and its centre is (x + 0.5, y + 0.5). Corners and ends are
// inclusive pixels: a 1-px line runs through the centres of its ends, a
// filled span l..r covers l to r + 1.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/raster/raster.h"
#include "graphics/text/text.h"

namespace graphics {

// The nearest-pixel line from a to b, both ends drawn.
struct LineShape {
  Point a, b;
  std::uint8_t colour;
};

// A rectangle's outline, left <= right, top <= bottom.
struct FrameShape {
  int left, top, right, bottom;
  std::uint8_t colour;
};

// A filled rectangle without outline, left <= right, top <= bottom.
struct BoxShape {
  int left, top, right, bottom;
  Fill fill;
};

// A 3-D bar, left <= right, top <= bottom: the front face's outline in
// colour and its inside filled; with depth > 0 the right side and (top_face)
// the top as outlines set back by (+depth, -rise).
struct Bar3dShape {
  int left, top, right, bottom;
  int depth, rise;  // rise = 3 · depth / 4
  bool top_face;
  Fill fill;
  std::uint8_t colour;
};

// A sector around centre from `start` (0..359) counterclockwise over
// `sweep` degrees (0..360), filled, its arc and both radii in colour. 360
// is the whole disc with the radius at start; 0 the radius at start alone.
struct SectorShape {
  Point centre;
  int radius;
  int start, sweep;
  Fill fill;
  std::uint8_t colour;
};

// Text with its box's top-left at (x, top), font and size as text/text.h has them.
struct TextShape {
  int font, size;
  int x, top;
  int width, height;  // the text's box
  std::uint8_t colour;
  std::string_view text;
  int ink = -1;  // in a display list: its TextInk
  // How it was placed on its x: 0 from its left edge, 1 centred, 2 from
  // its right edge; for screens that set the text in a font of their own.
  std::uint8_t anchor = 0;
};

using Shape = std::variant<LineShape, FrameShape, BoxShape, Bar3dShape, SectorShape, TextShape>;

// The arc's end points as the sector's outline has them (rounded to pixels):
// at `start` and at `start + sweep`.
Point sector_point(const SectorShape& s, bool end);

// Draws the shape onto the frame; the only way the canvas draws.
void paint(Framebuffer& frame, const Shape& shape);

// The shapes of one screen, since it was last cleared, in drawing order.
class DisplayList {
 public:
  DisplayList() = default;
  // A copy's texts point into its own characters.
  DisplayList(const DisplayList& other);
  DisplayList& operator=(const DisplayList& other);
  DisplayList(DisplayList&&) = default;
  DisplayList& operator=(DisplayList&&) = default;

  // Keeps a copy of the shape; a text keeps its own copy of the characters
  // and its ink.
  void add(const Shape& shape);
  void clear();

  const std::vector<Shape>& shapes() const { return shapes_; }
  const TextInk& ink(const TextShape& text) const { return inks_[text.ink]; }

 private:
  std::vector<Shape> shapes_;
  std::deque<std::string> texts_;  // never moved once kept: the shapes' views
  std::vector<TextInk> inks_;
};

}  // namespace graphics
