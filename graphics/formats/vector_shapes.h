// The geometry the vector writers (SVG, PDF) share: each shape of a display
// list as the areas its pixels cover and the strokes through pixel centres
// that draw it, in pixel units with y growing downward. Shapes that the
// rasterizer fills by pixel rows (rectangles, axis-aligned lines, bitmap
// text, pattern tiles) come as areas and render exactly at 1x; only
// slanted lines, arcs and stroked text come as 1-unit strokes, which a
// renderer softens at their edges. A writer turns each call into its own
// syntax, so both files draw the very same geometry.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/displaylist.h"

namespace graphics::vector_shapes {

using i64 = std::int64_t;

// Appends numbers as both files write them: integers, pixel centres and
// coordinates to a hundredth.
class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  Out& operator<<(std::string_view v) {
    s_ += v;
    return *this;
  }
  Out& operator<<(char c) {
    s_ += c;
    return *this;
  }
  Out& operator<<(i64 v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return *this << std::string_view(buf, r.ptr);
  }
  Out& operator<<(int v) { return *this << i64{v}; }
  // Half a unit past a pixel's corner: its centre (pixel -1's is -0.5).
  struct Centre {
    int v;
  };
  Out& operator<<(Centre c) {
    if (c.v < 0) {
      s_ += '-';
      *this << (-i64{c.v} - 1);
    } else {
      *this << c.v;
    }
    s_ += ".5";
    return *this;
  }
  // Two decimals are a hundredth of a pixel: finer than any renderer's
  // sub-pixel grid at sizes a chart is shown.
  Out& operator<<(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::round(v * 100) / 100,
                                 std::chars_format::fixed, 2);
    std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    if (text == "-0") text = "0";
    s_ += text;
    return *this;
  }

 private:
  std::string& s_;
};

// What an area is painted with: a palette colour, or a fill's 8 × 8 tile
// (its set bits in the fill's colour over black), anchored at the origin
// as the rasterizer anchors it to the frame.
struct Paint {
  const Fill* pattern = nullptr;  // null for a plain colour
  std::uint8_t colour = 0;
};

// Whether a fill is drawn as one colour (every row the same, all set or
// none), and which.
bool solid_fill(const Fill& fill, std::uint8_t& colour);
Paint paint_of(const Fill& fill);

// The fills of the list that need a tile, each once, ordered by pattern
// and colour.
std::vector<Fill> tiled_fills(const DisplayList& list);

// The set bits of a tile as rectangles: one per run of set bits in a row,
// at (x, y), w wide and 1 high.
struct TileRun {
  int x, y, w;
};
std::vector<TileRun> tile_runs(const Fill& fill);

// A sector of more than 0 and less than 360 degrees: from the centre to
// the rounded start point p0, on to the arc's exact start (x0, y0) when
// it is not p0, along the circle through the pixel centres counterclockwise
// on screen to its exact end (x1, y1), on to the rounded end p1 when it is
// not (x1, y1), and back.
struct SectorPath {
  double cx, cy, r;  // pixel centre and radius
  double a0, a1;     // the arc's angles in radians, counterclockwise, a1 > a0
  Point centre, p0, p1;
  double x0, y0, x1, y1;
  bool join0, join1;  // whether the segments to and from the exact ends are drawn
  bool large;         // more than 180 degrees
  Paint fill;
  std::uint8_t colour;
};

// What a writer draws, in the order of the shapes.
class Sink {
 public:
  virtual ~Sink() = default;
  // Pixels left..right of rows top..bottom, as the area they cover.
  virtual void box(i64 left, i64 top, i64 right, i64 bottom, const Paint& paint) = 0;
  // The outline pixels of a rectangle at least 3 × 3 pixels, as the ring
  // they cover (an even-odd area).
  virtual void frame(i64 left, i64 top, i64 right, i64 bottom, std::uint8_t colour) = 0;
  // A slanted 1-unit line through the centres of a and b, square ends.
  virtual void line(Point a, Point b, std::uint8_t colour) = 0;
  // A whole disc: filled, and its rim stroked through the pixel centres.
  virtual void disc(double cx, double cy, double r, const Paint& fill, std::uint8_t colour) = 0;
  // A sector, filled and its outline stroked.
  virtual void sector(const SectorPath& s) = 0;
  // A text's ink: strokes as polylines through pixel centres (round ends
  // and joins; one of fewer than two points draws nothing, as in the
  // rasterizer); runs as the areas they cover, a run that continues the
  // run above it unchanged merged into that one.
  virtual void text_ink(const std::vector<std::vector<Point>>& strokes,
                        const std::vector<PixelRun>& runs, std::uint8_t colour) = 0;
  // The text itself, kept searchable over its ink: the text as typed and
  // the box it was drawn in. Only for a non-empty text with a box.
  virtual void text(const TextShape& shape) = 0;
};

// Hands each shape of the list to the sink, as the calls above.
void walk(const DisplayList& list, Sink& sink);

}  // namespace graphics::vector_shapes
