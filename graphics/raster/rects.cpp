// Rectangles: outlines, fills, and outlined fills (a bar, and a 3-D bar's
// front face with its back edge) written row by row, so that the side
// edges share the fill's cache lines instead of walking columns.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "graphics/raster/lines.h"
#include "graphics/raster/raster.h"
#include "graphics/raster/spans.h"

namespace graphics {

using namespace raster_detail;

namespace {

// Rows y0..y1 from left to right, at least 17 pixels and all inside the
// frame, with the outline colour at both ends and the fill between. Each
// row is whole blocks, the ends merged into the first and last: the cost of
// a tall rectangle is the count of stores to rows not yet in the cache,
// and two more single-byte stores a row made it half as slow again.
template <class Also>
void framed_rows(Framebuffer& frame, i64 y0, i64 y1, i64 left, i64 right, const Paint& paint,
                 std::uint8_t outline, const Also& also) {
  assert(y0 >= 0 && y1 < frame.height() && left >= 0 && right < frame.width());
  assert(right - left >= 16);
  using Block = std::uint8_t __attribute__((vector_size(16)));
  constexpr Block kFirst = {0xFF};
  constexpr Block kLast = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
  const Block edge = Block{} + outline;
  std::uint8_t tiles[8][24];
  if (paint.solid) {
    std::memset(tiles, paint.colour, sizeof tiles);
  } else {
    std::memcpy(tiles, paint.tiles, sizeof tiles);
  }
  const std::size_t stride = static_cast<std::size_t>(frame.stride());
  const std::size_t n = static_cast<std::size_t>(right - left + 1);
  // Blocks 16 apart start at the same phase of an 8-pixel pattern.
  const std::size_t phase = static_cast<std::size_t>(left & 7);
  const std::size_t last_phase = static_cast<std::size_t>((left + n - 16) & 7);
  std::uint8_t* p = frame.row(static_cast<int>(y0)) + left;
  for (i64 y = y0; y <= y1; ++y, p += stride) {
    const std::uint8_t* tile = tiles[y & 7];
    Block b;
    std::memcpy(&b, tile + phase, 16);
    b = (b & ~kFirst) | (edge & kFirst);
    std::memcpy(p, &b, 16);
    for (std::size_t k = 16; k + 16 < n; k += 16) std::memcpy(p + k, tile + phase, 16);
    std::memcpy(&b, tile + last_phase, 16);
    b = (b & ~kLast) | (edge & kLast);
    std::memcpy(p + n - 16, &b, 16);
    also(p - left);
  }
}

// Rows y0..y1 of an outlined rectangle's inside: each written once from
// edge to edge, so that the side edges' pixels share the fill's cache lines
// instead of walking columns; `also` writes more into each row after them.
template <class Also>
void outlined_rows(Framebuffer& frame, i64 y0, i64 y1, int left, int right, const Paint& paint,
                   std::uint8_t ink, const Also& also) {
  if (y0 > y1) return;
  const i64 w = frame.width();
  const bool left_seen = left >= 0 && left < w;
  const bool right_seen = right >= 0 && right < w && right != left;
  if (left_seen && right_seen && i64{right} - left >= 16) {
    framed_rows(frame, y0, y1, left, right, paint, ink, also);
    return;
  }
  i64 x0 = i64{left} + 1, x1 = i64{right} - 1;
  const bool inside = x0 <= x1 && clip_span(frame, 0, x0, x1);
  auto edges = [=, &also](std::uint8_t* row) {
    if (left_seen) row[left] = ink;
    if (right_seen) row[right] = ink;
    also(row);
  };
  if (inside) {
    fill_rows(frame, y0, y1, x0, x1, paint, edges);
  } else {
    for (i64 y = y0; y <= y1; ++y) edges(frame.row(static_cast<int>(y)));
  }
}

void outlined_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
                   std::uint8_t outline, const Column* column) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const std::uint8_t ink = outline & 15;
  clipped_span(frame, top, left, right, ink);
  if (bottom != top) clipped_span(frame, bottom, left, right, ink);
  const i64 y0 = std::max<i64>(i64{top} + 1, 0);
  const i64 y1 = std::min<i64>(i64{bottom} - 1, frame.height() - 1);
  const Paint paint(fill);
  const auto nothing = [](std::uint8_t*) {};
  if (column == nullptr) {
    outlined_rows(frame, y0, y1, left, right, paint, ink, nothing);
    return;
  }
  // The column's pixels on the inside rows go in with those rows; the rest
  // of it is walked after them.
  const int x = column->x;
  const i64 c0 = std::min(column->top, column->bottom), c1 = std::max(column->top, column->bottom);
  const bool seen = x >= 0 && x < frame.width();
  const i64 s0 = seen ? std::max(y0, c0) : y1 + 1, s1 = seen ? std::min(y1, c1) : y1;
  if (s0 > s1) {
    outlined_rows(frame, y0, y1, left, right, paint, ink, nothing);
    walk_line(frame, x, c0, x, c1, ink);
    return;
  }
  outlined_rows(frame, y0, s0 - 1, left, right, paint, ink, nothing);
  outlined_rows(frame, s0, s1, left, right, paint, ink, [=](std::uint8_t* row) { row[x] = ink; });
  outlined_rows(frame, s1 + 1, y1, left, right, paint, ink, nothing);
  if (c0 < s0) walk_line(frame, x, c0, x, s0 - 1, ink);
  if (c1 > s1) walk_line(frame, x, s1 + 1, x, c1, ink);
}

}  // namespace

void draw_rect(Framebuffer& frame, int left, int top, int right, int bottom, std::uint8_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  clipped_span(frame, top, left, right, colour);
  clipped_span(frame, bottom, left, right, colour);
  if (i64{bottom} - top < 2) return;  // no rows between the two edges
  walk_line(frame, left, i64{top} + 1, left, i64{bottom} - 1, colour);
  walk_line(frame, right, i64{top} + 1, right, i64{bottom} - 1, colour);
}

void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill) {
  i64 x0 = left, x1 = right;
  if (top > bottom) std::swap(top, bottom);
  if (!clip_span(frame, 0, x0, x1)) return;
  const i64 y0 = std::max(top, 0);
  const i64 y1 = std::min(bottom, frame.height() - 1);
  fill_rows(frame, y0, y1, x0, x1, Paint(fill), [](std::uint8_t*) {});
}

void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
               std::uint8_t outline) {
  outlined_rect(frame, left, top, right, bottom, fill, outline, nullptr);
}

void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
               std::uint8_t outline, Column column) {
  outlined_rect(frame, left, top, right, bottom, fill, outline, &column);
}

}  // namespace graphics
