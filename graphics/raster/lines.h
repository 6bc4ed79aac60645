// The line walker shared by lines, rectangle edges and polygon outlines:
// a nearest-pixel line in any ink (a colour or a Paint), written run by run
// through the span stores. A template in a header so that each caller gets
// the loop inlined for its ink. Internal to graphics/raster.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "graphics/framebuffer.h"
#include "graphics/raster/spans.h"

namespace graphics::raster_detail {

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
      const i64 stride = frame.stride();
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

}  // namespace graphics::raster_detail
