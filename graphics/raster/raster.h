// The rasterizer's explicit core: stateless primitives on a framebuffer.
// Every pixel that any drawing call writes goes through the span writers
// here, which clip; callers may pass any int coordinates, on screen or not,
// without overflow. Spans and line ends are inclusive. Colour indices keep
// their low four bits.
//
// This folder holds the rasterizer: spans (patterns and the pixel
// writers), lines, rects and polygons.
// May use: graphics
#pragma once

#include <cstdint>
#include <span>

#include "graphics/framebuffer.h"

namespace graphics {

// A fill: pattern 0 paints the background colour 0; 1 is solid; 2..7 are
// 8 × 8 patterns whose set bits take the colour and clear bits colour 0.
// Any other pattern number fills solid. Patterns are anchored to the
// frame (pixel (x, y) uses row y & 7, bit 7 - (x & 7)).
struct Fill {
  int pattern = 1;
  std::uint8_t colour = 15;
};

// Row y & 7 of a pattern; bit 7 is the leftmost pixel.
std::uint8_t pattern_row(int pattern, int y);

// The single writers: pixels x0..x1 of row y (either order), clipped.
void draw_span(Framebuffer& frame, int y, int x0, int x1, std::uint8_t colour);
void fill_span(Framebuffer& frame, int y, int x0, int x1, const Fill& fill);

// Nearest-pixel line, both ends drawn; a line and its reverse cover the
// same pixels, and clipping never moves one.
void draw_line(Framebuffer& frame, int x0, int y0, int x1, int y1, std::uint8_t colour);
// Corners inclusive, in either order.
void draw_rect(Framebuffer& frame, int left, int top, int right, int bottom, std::uint8_t colour);
void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill);
// draw_rect in the outline colour with the inside (one pixel in from each
// edge) filled: the same pixels as draw_rect after fill_rect of the inside.
void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
               std::uint8_t outline);
// A vertical line, x from row top to row bottom (either order).
struct Column {
  int x;
  int top;
  int bottom;
};
// The same and then the column in the outline colour, as draw_line draws
// it: a 3-D bar's front face and back edge. The column's pixels on the
// rows the two share are written in the same pass as those rows.
void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
               std::uint8_t outline, Column column);
// Fills the polygon's interior and its edges' pixels (even-odd rule): the
// pixel centres inside, and each edge (last point back to the first) as
// draw_line draws it. Two points make one edge, one point a pixel.
void fill_polygon(Framebuffer& frame, std::span<const Point> points, const Fill& fill);
// The same with the edges in the outline colour instead: a filled and
// outlined shape that walks each edge once.
void fill_polygon(Framebuffer& frame, std::span<const Point> points, const Fill& fill,
                  std::uint8_t outline);

}  // namespace graphics
