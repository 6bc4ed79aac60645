// Polygon fills: an even-odd scanline fill of the pixel centres inside,
// walked edge by edge without division, then the edges' own pixels as
// draw_line draws them. The convex case (two active edges) has a loop of
// its own, as the charts' slices and bar faces are all convex.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "graphics/raster/lines.h"
#include "graphics/raster/raster.h"
#include "graphics/raster/spans.h"

namespace graphics {

using namespace raster_detail;

namespace {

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

// Spans of one fill on rows inside the frame, with everything a span needs
// in locals (see fill_rows): inlined, this lives in registers. Solid fills
// and patterns are separate instances, which leaves the loops that use
// them a register or two more.
template <bool kSolid>
class SpanInk {
 public:
  SpanInk(Framebuffer& frame, const Paint& paint)
      : base_(frame.row(0)),
        stride_(static_cast<std::size_t>(frame.stride())),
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
