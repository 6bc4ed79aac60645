// Glyphs as the Hershey generator (jhf2cpp) holds them between reading the
// .jhf faces and writing the table: vertices in font units, y down, with a
// pen-up mark between strokes, and the glyph's left and right bounds.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace jhf {

constexpr int kFirstChar = 32;  // the faces hold ASCII from the space
constexpr int kLastChar = 126;
constexpr int kPenUp = INT8_MIN;  // as x: lift the pen

// Says what is wrong with `path` on standard error and ends the build step.
[[noreturn]] void fail(const std::string& path, const std::string& why);

struct Vertex {
  int x, y;
};

struct Glyph {
  int left = 0, right = 0;
  std::vector<Vertex> vertices;  // x == kPenUp lifts the pen; font units
  bool repaired = false;         // bounds moved to clear the glyph's ink
};

// The lowest and highest ink of some vertices, both ways.
struct Extent {
  int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
  bool empty() const { return x0 > x1; }
};

inline Extent extent(const std::vector<Vertex>& vertices) {
  Extent e;
  for (const Vertex& v : vertices) {
    if (v.x == kPenUp) continue;
    e.x0 = std::min(e.x0, v.x), e.x1 = std::max(e.x1, v.x);
    e.y0 = std::min(e.y0, v.y), e.y1 = std::max(e.y1, v.y);
  }
  return e;
}

}  // namespace jhf
