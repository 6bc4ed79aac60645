// The rasterizer's pixel writers, shared by every primitive: a fill made
// ready for many spans (Paint), the row and column stores that alone write
// pixels and apply colour and pattern, and the span clip. Inline, as lines
// call them once a pixel and fills once a row, where a call would cost more
// than the write. Internal to graphics/raster; callers use raster.h.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "graphics/framebuffer.h"
#include "graphics/raster/raster.h"

namespace graphics::raster_detail {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// A pattern byte spread to eight pixel masks (bit 7 to the first pixel in
// memory), so that a pattern row in a colour is one AND.
inline constexpr std::array<u64, 256> kBitsToBytes = [] {
  std::array<u64, 256> table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 8; ++i) bytes[i] = (bits >> (7 - i)) & 1 ? 0xFF : 0;
    table[bits] = std::bit_cast<u64>(bytes);
  }
  return table;
}();

// n pixels at p from a tile of three pattern periods (24 bytes), p's first
// pixel being the tile's pixel `phase` (0..7). Whole blocks of 16, then one
// last block that ends at n and overlaps the one before it: no call and no
// loop over single bytes but for runs shorter than 8.
[[gnu::always_inline]] inline void put_run(std::uint8_t* p, std::size_t n, const std::uint8_t* tile,
                                           std::size_t phase) {
  if (n >= 16) {
    for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(p + k, tile + phase, 16);
    std::memcpy(p + n - 16, tile + ((phase + n - 16) & 7), 16);
  } else if (n >= 8) {
    std::memcpy(p, tile + phase, 8);
    std::memcpy(p + n - 8, tile + ((phase + n - 8) & 7), 8);
  } else {
    for (std::size_t k = 0; k < n; ++k) p[k] = tile[phase + k];
  }
}

// n pixels of one colour at p. The colour is spread across a register, not
// a buffer in memory: reading back a buffer just written stalls on store
// forwarding. Short runs are stored inline, as a call to memset costs more
// than the writes.
[[gnu::always_inline]] inline void put_solid(std::uint8_t* p, std::size_t n, std::uint8_t colour) {
  using Block = std::uint8_t __attribute__((vector_size(16)));
  const Block block = Block{} + colour;
  if (n == 1) {
    *p = colour;
  } else if (n >= 256) {
    std::memset(p, colour, n);
  } else if (n >= 16) {
    for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(p + k, &block, 16);
    std::memcpy(p + n - 16, &block, 16);
  } else if (n >= 8) {
    std::memcpy(p, &block, 8);
    std::memcpy(p + n - 8, &block, 8);
  } else {
    for (std::size_t k = 0; k < n; ++k) p[k] = colour;
  }
}

// Callers have clipped: x0..x1 lie inside the frame, x0 <= x1, 0 <= y < height.
// Forced inline: lines call these once a pixel, where a call would cost more
// than the write.
[[gnu::always_inline]] inline void store(Framebuffer& frame, i64 y, i64 x0, i64 x1,
                                         std::uint8_t colour) {
  assert(y >= 0 && y < frame.height() && x0 >= 0 && x0 <= x1 && x1 < frame.width());
  std::uint8_t* p = frame.row(static_cast<int>(y)) + x0;
  const std::size_t n = static_cast<std::size_t>(x1 - x0 + 1);
  put_solid(p, n, colour & 15);
}

// A fill made ready for many spans: solid, or each pattern row as three
// periods of pixels, so that the 16 bytes from offset x & 7 are always the
// next 16 pixels from x and a span is copied a block at a time.
struct Paint {
  explicit Paint(const Fill& fill) {
    const std::uint8_t first = pattern_row(fill.pattern, 0);
    solid = first == 0 || first == 0xFF;
    for (int y = 1; y < 8; ++y) solid = solid && pattern_row(fill.pattern, y) == first;
    colour = first ? fill.colour & 15 : 0;
    if (solid) return;
    const u64 ink = u64{0x0101010101010101} * static_cast<std::uint8_t>(fill.colour & 15);
    for (int y = 0; y < 8; ++y) {
      const u64 period = kBitsToBytes[pattern_row(fill.pattern, y)] & ink;
      for (std::size_t k = 0; k < 24; k += 8) std::memcpy(tiles[y] + k, &period, 8);
    }
  }
  bool solid;
  std::uint8_t colour;
  std::uint8_t tiles[8][24];  // unset when solid
};

[[gnu::always_inline]] inline void store(Framebuffer& frame, i64 y, i64 x0, i64 x1,
                                         const Paint& paint) {
  if (paint.solid) {
    store(frame, y, x0, x1, paint.colour);
    return;
  }
  assert(y >= 0 && y < frame.height() && x0 >= 0 && x0 <= x1 && x1 < frame.width());
  put_run(frame.row(static_cast<int>(y)) + x0, static_cast<std::size_t>(x1 - x0 + 1),
          paint.tiles[y & 7], static_cast<std::size_t>(x0 & 7));
}

// Column x from row y0 to y1, inside the frame: the steep lines' runs, with
// the pattern still taken row by row.
[[gnu::always_inline]] inline void store_column(Framebuffer& frame, i64 x, i64 y0, i64 y1,
                                                std::uint8_t colour) {
  assert(x >= 0 && x < frame.width() && y0 >= 0 && y0 <= y1 && y1 < frame.height());
  const std::size_t stride = static_cast<std::size_t>(frame.stride());
  std::uint8_t* p = frame.row(static_cast<int>(y0)) + x;
  colour &= 15;
  for (i64 y = y0; y <= y1; ++y, p += stride) *p = colour;
}

[[gnu::always_inline]] inline void store_column(Framebuffer& frame, i64 x, i64 y0, i64 y1,
                                                const Paint& paint) {
  if (paint.solid) {
    store_column(frame, x, y0, y1, paint.colour);
    return;
  }
  assert(x >= 0 && x < frame.width() && y0 >= 0 && y0 <= y1 && y1 < frame.height());
  const std::size_t stride = static_cast<std::size_t>(frame.stride());
  std::uint8_t* p = frame.row(static_cast<int>(y0)) + x;
  for (i64 y = y0; y <= y1; ++y, p += stride) *p = paint.tiles[y & 7][x & 7];
}

// Rows y0..y1 from x0 to x1, all inside the frame, plus whatever `also`
// writes into each row. Everything a row needs is worked out before the
// loop and kept in registers: a store through a byte pointer may alias any
// object, so state read from memory would be read again after every write.
template <class Also>
void fill_rows(Framebuffer& frame, i64 y0, i64 y1, i64 x0, i64 x1, const Paint& paint,
               const Also& also) {
  assert(y0 >= 0 && y1 < frame.height() && x0 >= 0 && x0 <= x1 && x1 < frame.width());
  const std::size_t stride = static_cast<std::size_t>(frame.stride());
  const std::size_t n = static_cast<std::size_t>(x1 - x0 + 1);
  std::uint8_t* row = frame.row(static_cast<int>(y0));
  if (paint.solid) {
    const std::uint8_t colour = paint.colour;
    for (i64 y = y0; y <= y1; ++y, row += stride) {
      put_solid(row + x0, n, colour);
      also(row);
    }
    return;
  }
  // The tiles are copied out so that no write can be taken to change them.
  std::uint8_t tiles[8][24];
  std::memcpy(tiles, paint.tiles, sizeof tiles);
  const std::size_t phase = static_cast<std::size_t>(x0 & 7);
  for (i64 y = y0; y <= y1; ++y, row += stride) {
    put_run(row + x0, n, tiles[y & 7], phase);
    also(row);
  }
}

// Orders and clips the inclusive span x0..x1 of row y; false if nothing is left.
inline bool clip_span(const Framebuffer& frame, i64 y, i64& x0, i64& x1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y < 0 || y >= frame.height()) return false;
  x0 = std::max<i64>(x0, 0);
  x1 = std::min<i64>(x1, frame.width() - 1);
  return x0 <= x1;
}

template <class Ink>
void clipped_span(Framebuffer& frame, i64 y, i64 x0, i64 x1, const Ink& paint) {
  if (clip_span(frame, y, x0, x1)) store(frame, y, x0, x1, paint);
}

}  // namespace graphics::raster_detail
