#include "graphics/fonts/jhf/read.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace jhf {

void fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "jhf2cpp: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

namespace {

// Some glyphs' ink passes their bounds (rowmant.jhf's 'J' has both bounds
// at its left edge, so it would overprint the next letter). Such a bound
// is moved past the ink by the side bearing of the sound side.
void repair_bounds(Glyph& glyph) {
  int lo = INT_MAX, hi = INT_MIN;
  for (const Vertex& v : glyph.vertices) {
    if (v.x == kPenUp) continue;
    lo = std::min(lo, v.x);
    hi = std::max(hi, v.x);
  }
  if (lo > hi) return;  // no ink
  const int left_bearing = lo - glyph.left;
  const int right_bearing = glyph.right - hi;
  if (right_bearing < 0) glyph.right = hi + std::max(left_bearing, 0);
  if (left_bearing < 0) glyph.left = lo - std::max(right_bearing, 0);
  glyph.repaired = left_bearing < 0 || right_bearing < 0;
}

}  // namespace

std::vector<Glyph> read_jhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot open (install the Debian package hershey-fonts-data)");
  std::vector<Glyph> glyphs;
  std::string line;
  int line_no = 0;
  while (glyphs.size() < kLastChar - kFirstChar + 1 && std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const int record_line = line_no;
    auto bad = [&](const std::string& why) {
      fail(path, "line " + std::to_string(record_line) + ": " + why);
    };
    if (line.size() < 10) bad("record too short");
    const std::string count_text = line.substr(5, 3);
    char* end = nullptr;
    const long pairs = std::strtol(count_text.c_str(), &end, 10);
    if (end == count_text.c_str() || pairs < 1) bad("bad coordinate count");
    std::string data = line.substr(8);
    while (data.size() < static_cast<std::size_t>(2 * pairs)) {
      if (!std::getline(in, line)) bad("record ends early");
      ++line_no;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      data += line;
    }
    if (data.find_first_not_of(" \t", 2 * pairs) != std::string::npos) bad("record too long");

    Glyph glyph;
    glyph.left = data[0] - 'R';
    glyph.right = data[1] - 'R';
    for (long i = 1; i < pairs; ++i) {
      const char cx = data[2 * i];
      const char cy = data[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        // One mark between strokes; none leading or repeated.
        if (!glyph.vertices.empty() && glyph.vertices.back().x != kPenUp) {
          glyph.vertices.push_back({kPenUp, 0});
        }
        continue;
      }
      glyph.vertices.push_back({cx - 'R', cy - 'R'});
    }
    if (!glyph.vertices.empty() && glyph.vertices.back().x == kPenUp) glyph.vertices.pop_back();
    repair_bounds(glyph);
    if (glyph.right < glyph.left) bad("right bound left of left bound");
    glyphs.push_back(std::move(glyph));
  }
  if (glyphs.size() < kLastChar - kFirstChar + 1) {
    fail(path, "has " + std::to_string(glyphs.size()) + " glyphs; expected " +
                   std::to_string(kLastChar - kFirstChar + 1) + " (ASCII from the space)");
  }
  return glyphs;
}

Glyph normalised(const Glyph& g, int base) {
  Glyph out;
  out.left = 0;
  out.right = g.right - g.left;
  out.repaired = g.repaired;
  for (const Vertex& v : g.vertices)
    out.vertices.push_back(v.x == kPenUp ? v : Vertex{v.x - g.left, v.y - base});
  return out;
}

int base_of(const std::vector<Glyph>& face, const std::string& path) {
  const Extent e = extent(face['H' - kFirstChar].vertices);
  if (e.empty() || e.y0 == e.y1) fail(path, "'H' has no height");
  return e.y1;
}

}  // namespace jhf
