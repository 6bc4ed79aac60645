// Scan conversion onto the indexed framebuffer. Each primitive clips its
// geometry once, in 64-bit arithmetic, so every int coordinate is safe; the
// store functions (rows, and columns for steep lines) are the only code that
// writes pixels, and the only code that applies colour and pattern.
#include "graphics/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace graphics {
namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// Patterns 2..7, a byte a row, bit 7 leftmost. Ours, chosen to tell bars
// apart at a glance: lines, slashes both ways, and a crossing of the thin ones.
constexpr std::array<std::array<std::uint8_t, 8>, 6> kPatterns = {{
    {0b11111111, 0, 0, 0, 0b11111111, 0, 0, 0},       // 2 horizontal lines
    {0b00000001, 0b00000010, 0b00000100, 0b00001000,  // 3 thin /
     0b00010000, 0b00100000, 0b01000000, 0b10000000},
    {0b00000111, 0b00001110, 0b00011100, 0b00111000,  // 4 thick /
     0b01110000, 0b11100000, 0b11000001, 0b10000011},
    {0b11100000, 0b01110000, 0b00111000, 0b00011100,  // 5 thick backslash
     0b00001110, 0b00000111, 0b10000011, 0b11000001},
    {0b10000000, 0b01000000, 0b00100000, 0b00010000,  // 6 thin backslash
     0b00001000, 0b00000100, 0b00000010, 0b00000001},
    {0b10000001, 0b01000010, 0b00100100, 0b00011000,  // 7 light cross-hatch
     0b00011000, 0b00100100, 0b01000010, 0b10000001},
}};

// A pattern byte spread to eight pixel masks (bit 7 to the first pixel in
// memory), so that a pattern row in a colour is one AND.
constexpr std::array<u64, 256> kBitsToBytes = [] {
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
  const std::size_t stride = static_cast<std::size_t>(frame.width());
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
  const std::size_t stride = static_cast<std::size_t>(frame.width());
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
  const std::size_t stride = static_cast<std::size_t>(frame.width());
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
bool clip_span(const Framebuffer& frame, i64 y, i64& x0, i64& x1) {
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

// The nearest-pixel line from a to b, both ends included. It is walked along
// its major axis in increasing order, whichever end came first, so a line and
// its reverse cover the same pixels. Step i sits at minor offset
// q(i) = (i*dy + dx/2) / dx (rounding to nearest, ties away from the start).
// q never decreases, so the visible steps form one range, found up front;
// the walk itself is incremental. All products stay below 2^64.
template <class Ink>
void walk_line(Framebuffer& frame, i64 ax, i64 ay, i64 bx, i64 by, const Ink& paint) {
  const bool steep = (by > ay ? by - ay : ay - by) > (bx > ax ? bx - ax : ax - bx);
  if (steep) {
    std::swap(ax, ay);
    std::swap(bx, by);
  }
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const i64 major_max = (steep ? frame.height() : frame.width()) - 1;
  const i64 minor_max = (steep ? frame.width() : frame.height()) - 1;
  auto plot = [&](i64 major0, i64 major1, i64 minor) {
    if (steep) {
      store_column(frame, minor, major0, major1, paint);
    } else {
      store(frame, minor, major0, major1, paint);
    }
  };

  const u64 dx = static_cast<u64>(bx - ax);
  const u64 dy = static_cast<u64>(by > ay ? by - ay : ay - by);
  const i64 sy = by >= ay ? 1 : -1;
  if (dx == 0) {  // a single point
    if (ax >= 0 && ax <= major_max && ay >= 0 && ay <= minor_max) plot(ax, ax, ay);
    return;
  }
  i64 ilo = std::max<i64>(0, -ax);
  i64 ihi = std::min<i64>(static_cast<i64>(dx), major_max - ax);
  i64 qlo = std::max<i64>(0, sy > 0 ? -ay : ay - minor_max);
  i64 qhi = std::min<i64>(static_cast<i64>(dy), sy > 0 ? minor_max - ay : ay);
  if (ilo > ihi || qlo > qhi) return;
  const u64 half = dx / 2;
  // The first step whose q reaches k (1 <= k <= dy).
  auto first_step = [&](i64 k) {
    const u64 need = static_cast<u64>(k) * dx - half;
    return static_cast<i64>((need + dy - 1) / dy);
  };
  if (qlo > 0) ilo = std::max(ilo, first_step(qlo));
  if (qhi < static_cast<i64>(dy)) ihi = std::min(ihi, first_step(qhi + 1) - 1);
  if (ilo > ihi) return;

  // Unclipped lines start at step 0 and need no division.
  const u64 m = static_cast<u64>(ilo) * dy + half;
  i64 minor = ay + (ilo == 0 ? 0 : sy * static_cast<i64>(m / dx));
  if (2 * dy > dx) {
    u64 rem = ilo == 0 ? half : m % dx;
    // Near the diagonal, runs are a pixel or two long and whether a step
    // starts a new one is as good as random: go pixel by pixel, branch-free.
    if constexpr (std::is_same_v<Ink, std::uint8_t>) {
      // One colour: step a pointer, one byte or one row along the major
      // axis and the other way on a carry, instead of finding each pixel.
      const i64 stride = frame.width();
      const i64 major_step = steep ? stride : 1;
      const i64 minor_step = steep ? sy : sy * stride;
      std::uint8_t* pixels = frame.row(0);
      // An offset rather than a pointer: after the last pixel it may point
      // past the frame, which an offset may and a pointer may not.
      i64 at = steep ? (ax + ilo) * stride + minor : minor * stride + ax + ilo;
      const std::uint8_t colour = paint & 15;
      for (i64 i = ilo; i <= ihi; ++i) {
        pixels[at] = colour;
        rem += dy;
        const bool carry = rem >= dx;
        rem -= carry ? dx : 0;
        at += major_step + (carry ? minor_step : 0);
      }
      return;
    }
    for (i64 i = ilo; i <= ihi; ++i) {
      plot(ax + i, ax + i, minor);
      rem += dy;
      const bool carry = rem >= dx;
      rem -= carry ? dx : 0;
      minor += carry ? sy : 0;
    }
    return;
  }
  // Away from the diagonal, whole runs: the run of minor offset k ends
  // where run k + 1 starts, at step s(k + 1) = ceil(((k + 1)·dx - half) / dy),
  // and s moves on by dx / dy or one more, with the rest tracked as
  // e = s·dy - ((k + 1)·dx - half), 0 <= e < dy. The walk is then a branch a
  // run rather than a branch a pixel.
  if (dy == 0) {
    plot(ax + ilo, ax + ihi, minor);
    return;
  }
  const u64 q = dx / dy, r = dx % dy;
  const u64 k = m / dx;  // ilo's minor offset
  const u64 n = (k + 1) * dx - half;
  u64 next = (n + dy - 1) / dy;
  u64 e = next * dy - n;
  i64 run = ax + ilo;
  while (static_cast<i64>(next) <= ihi) {
    plot(run, ax + static_cast<i64>(next) - 1, minor);
    run = ax + static_cast<i64>(next);
    minor += sy;
    if (r > e) {
      next += q + 1;
      e += dy - r;
    } else {
      next += q;
      e -= r;
    }
  }
  plot(run, ax + ihi, minor);
}

// Polygon edge for the scanline fill, covering rows top..bottom-1. Its
// crossing with the current row is x + rem/dy exactly; per row it moves by
// step + step_rem/dy (floor division), so the walk needs no division.
struct Edge {
  i64 top, bottom, x0, step;
  u64 dy, step_rem;
  i64 x = 0;
  u64 rem = 0;

  void start_at(i64 y) {  // top <= y < bottom
    if (y == top) {       // the usual case: the edge starts inside the frame
      x = x0;
      rem = 0;
      return;
    }
    const u64 t = static_cast<u64>(y - top);
    const u64 r = t * step_rem;  // < dy * dy
    x = x0 + static_cast<i64>(t) * step + static_cast<i64>(r / dy);
    rem = r % dy;
  }
  // Sorts like the crossing itself: 2 * floor(crossing) + (not whole).
  i64 key() const { return 2 * x + (rem != 0); }
  void next_row() {  // branch-free: the carry is as good as random
    rem += step_rem;
    const bool carry = rem >= dy;
    rem -= carry ? dy : 0;
    x += step + carry;
  }
};

std::vector<Edge> make_edges(std::span<const Point> points) {
  std::vector<Edge> edges;
  edges.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    Point a = points[i];
    Point b = points[i + 1 == points.size() ? 0 : i + 1];
    if (a.y == b.y) continue;  // its pixels come from the drawn edges
    if (a.y > b.y) std::swap(a, b);
    const i64 dy = i64{b.y} - a.y;
    const i64 dx = i64{b.x} - a.x;
    const i64 step = dx >= 0 ? dx / dy : -((-dx + dy - 1) / dy);
    edges.push_back({a.y, b.y, a.x, step, static_cast<u64>(dy), static_cast<u64>(dx - step * dy)});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });
  return edges;
}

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
  const std::size_t stride = static_cast<std::size_t>(frame.width());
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

// Spans of one fill on rows inside the frame, with everything a span needs
// in locals (see fill_rows): inlined, this lives in registers. Solid fills
// and patterns are separate instances, which leaves the loops that use
// them a register or two more.
template <bool kSolid>
class SpanInk {
 public:
  SpanInk(Framebuffer& frame, const Paint& paint)
      : base_(frame.row(0)),
        stride_(static_cast<std::size_t>(frame.width())),
        x_max_(frame.width() - 1),
        tiles_(paint.tiles),
        colour_(paint.colour) {}

  // The pixel centres from crossing key a to key b on row y.
  [[gnu::always_inline]] void between(i64 y, i64 a, i64 b) const {
    const i64 x0 = std::max<i64>((a >> 1) + (a & 1), 0);
    const i64 x1 = std::min<i64>(b >> 1, x_max_);
    if (x0 > x1) return;
    std::uint8_t* p = base_ + static_cast<std::size_t>(y) * stride_ + x0;
    const std::size_t n = static_cast<std::size_t>(x1 - x0 + 1);
    if constexpr (kSolid) {
      put_solid(p, n, colour_);
    } else {
      put_run(p, n, tiles_[y & 7], static_cast<std::size_t>(x0 & 7));
    }
  }

 private:
  std::uint8_t* base_;
  std::size_t stride_;
  i64 x_max_;
  const std::uint8_t (*tiles_)[24];
  std::uint8_t colour_;
};

// Even-odd scanline fill of the pixel centres inside the polygon.
template <bool kSolid>
void fill_interior(Framebuffer& frame, std::span<const Point> points, const Paint& fill) {
  std::vector<Edge> edges = make_edges(points);
  if (edges.empty()) return;
  i64 y_end = edges.front().bottom;
  for (const Edge& e : edges) y_end = std::max(y_end, e.bottom);
  const i64 y_first = std::max<i64>(edges.front().top, 0);
  const i64 y_last = std::min<i64>(y_end - 1, frame.height() - 1);

  std::vector<Edge*> active;
  active.reserve(edges.size());
  std::vector<i64> keys(edges.size());
  std::size_t next = 0;
  i64 first_bottom = y_first;  // no active edge ends before this row
  const SpanInk<kSolid> ink(frame, fill);
  for (i64 y = y_first; y <= y_last; ++y) {
    if (y >= first_bottom) {
      std::erase_if(active, [y](const Edge* e) { return e->bottom <= y; });
      first_bottom = y_end;
      for (const Edge* e : active) first_bottom = std::min(first_bottom, e->bottom);
    }
    for (; next < edges.size() && edges[next].top <= y; ++next) {
      if (edges[next].bottom <= y) continue;
      edges[next].start_at(y);
      active.push_back(&edges[next]);
      first_bottom = std::min(first_bottom, edges[next].bottom);
    }
    if (active.size() == 2) {
      // The common, convex case: one span a row. The two edges are copied
      // out, as the span writes would otherwise make every row read them
      // back, and kept out while the outline goes on: where one of them
      // ends just as a single new edge begins, that edge takes its place.
      Edge l = *active[0], r = *active[1];
      for (;;) {
        i64 stop = std::min({l.bottom, r.bottom, y_last + 1});
        if (next < edges.size()) stop = std::min(stop, edges[next].top);
        for (; y < stop; ++y) {
          i64 a = l.key(), b = r.key();
          if (a > b) std::swap(a, b);
          l.next_row();
          r.next_row();
          ink.between(y, a, b);
        }
        const bool l_ends = l.bottom == y, r_ends = r.bottom == y;
        if (y > y_last || l_ends == r_ends || next == edges.size() || edges[next].top != y ||
            (next + 1 < edges.size() && edges[next + 1].top == y)) {
          break;
        }
        Edge*& slot = l_ends ? active[0] : active[1];
        slot = &edges[next++];
        slot->start_at(y);
        (l_ends ? l : r) = *slot;
      }
      *active[0] = l;
      *active[1] = r;
      first_bottom = std::min(l.bottom, r.bottom);
      --y;  // the loop's step brings y back to where the rows stopped
      continue;
    }
    std::size_t count = 0;
    for (Edge* e : active) {  // insertion sort: a handful of crossings
      const i64 key = e->key();
      std::size_t k = count++;
      for (; k > 0 && keys[k - 1] > key; --k) keys[k] = keys[k - 1];
      keys[k] = key;
      e->next_row();
    }
    for (std::size_t k = 0; k + 1 < count; k += 2) ink.between(y, keys[k], keys[k + 1]);
  }
}

void fill_interior(Framebuffer& frame, std::span<const Point> points, const Paint& fill) {
  if (fill.solid) {
    fill_interior<true>(frame, points, fill);
  } else {
    fill_interior<false>(frame, points, fill);
  }
}

// Each edge of the closed polygon once (two points make one edge).
template <class Ink>
void walk_edges(Framebuffer& frame, std::span<const Point> points, const Ink& ink) {
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n == 2 && i == 1) break;
    const Point a = points[i];
    const Point b = points[i + 1 == n ? 0 : i + 1];
    walk_line(frame, a.x, a.y, b.x, b.y, ink);
  }
}

}  // namespace

std::uint8_t pattern_row(int pattern, int y) {
  if (pattern == 0) return 0;
  if (pattern >= 2 && pattern <= 7) return kPatterns[pattern - 2][y & 7];
  return 0xFF;
}

void draw_span(Framebuffer& frame, int y, int x0, int x1, std::uint8_t colour) {
  clipped_span(frame, y, x0, x1, colour);
}

void fill_span(Framebuffer& frame, int y, int x0, int x1, const Fill& fill) {
  clipped_span(frame, y, x0, x1, Paint(fill));
}

void draw_line(Framebuffer& frame, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  walk_line(frame, x0, y0, x1, y1, colour);
}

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

namespace {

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

void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
               std::uint8_t outline) {
  outlined_rect(frame, left, top, right, bottom, fill, outline, nullptr);
}

void fill_rect(Framebuffer& frame, int left, int top, int right, int bottom, const Fill& fill,
               std::uint8_t outline, Column column) {
  outlined_rect(frame, left, top, right, bottom, fill, outline, &column);
}

void fill_polygon(Framebuffer& frame, std::span<const Point> points, const Fill& fill) {
  const Paint paint(fill);
  if (points.size() >= 3) fill_interior(frame, points, paint);
  // The edges' own pixels, so that an outline drawn on the same points
  // leaves no unfilled pixel between itself and the interior.
  walk_edges(frame, points, paint);
}

void fill_polygon(Framebuffer& frame, std::span<const Point> points, const Fill& fill,
                  std::uint8_t outline) {
  if (points.size() >= 3) fill_interior(frame, points, Paint(fill));
  walk_edges(frame, points, outline);
}

}  // namespace graphics
