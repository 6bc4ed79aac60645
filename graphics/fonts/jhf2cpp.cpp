// Build-time generator: reads a Hershey font in the .jhf format and writes
// one StrokeFont table (fontdata.h) for the printable ASCII characters.
//
// usage: jhf2cpp FONT.jhf SYMBOL OUT.cpp
//
// A .jhf glyph is a record: a 5-column glyph number, a 3-column count of
// coordinate pairs, then the pairs, each coordinate a character minus 'R'.
// The first pair is the left and right bound; " R" lifts the pen. A record
// longer than a line continues on the following lines. Records follow one
// another in ASCII order from the space.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
constexpr int kPenUp = INT8_MIN;

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "jhf2cpp: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

struct Vertex {
  int x, y;
};

struct Glyph {
  int left = 0, right = 0;
  std::vector<Vertex> vertices;  // x == kPenUp lifts the pen; font units
  bool repaired = false;         // bounds moved by repair_bounds
};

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: jhf2cpp FONT.jhf SYMBOL OUT.cpp\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string symbol = argv[2];
  const std::vector<Glyph> glyphs = read_jhf(path);

  // The base line and cap height come from 'H': its lowest and highest ink.
  const Glyph& h = glyphs['H' - kFirstChar];
  int base = INT_MIN, cap_top = INT_MAX;
  for (const Vertex& v : h.vertices) {
    if (v.x == kPenUp) continue;
    base = std::max(base, v.y);
    cap_top = std::min(cap_top, v.y);
  }
  if (base == INT_MIN || base == cap_top) fail(path, "'H' has no height");

  int top = 0, bottom = 0;
  std::size_t total = 0;
  for (const Glyph& g : glyphs) {
    if (g.vertices.size() > 255) fail(path, "a glyph has more than 255 vertices");
    if (g.right - g.left > 255) fail(path, "a glyph is wider than 255 units");
    total += g.vertices.size();
    for (const Vertex& v : g.vertices) {
      if (v.x == kPenUp) continue;
      top = std::min(top, v.y - base);
      bottom = std::max(bottom, v.y - base);
      if (v.x - g.left < -127 || v.x - g.left > 127) fail(path, "coordinate out of range");
    }
  }
  if (total > 65535) fail(path, "too many vertices");

  std::ofstream out(argv[3]);
  out << "// Generated at build time by jhf2cpp from\n"
      << "//   " << path << "\n"
      << "// (Debian package hershey-fonts-data). Do not edit.\n"
      << "// Licence of the font data: free for any use, provided that these\n"
      << "// acknowledgements are distributed with it:\n"
      << "//   - The Hershey Fonts were originally created by Dr. A. V. Hershey while\n"
      << "//     working at the U. S. National Bureau of Standards.\n"
      << "//   - The format of the Font data in this distribution was originally\n"
      << "//     created by James Hurt, Cognition, Inc., 900 Technology Park Drive,\n"
      << "//     Billerica, MA 01821 (mit-eddie!ci-dandelion!hurt).\n"
      << "// Vertices: x from the glyph's left bound, y from the base line, y down;\n"
      << "// x == kPenUp lifts the pen. Glyphs: ASCII " << kFirstChar << " to " << kLastChar
      << ".\n"
      << "#include \"graphics/fonts/fontdata.h\"\n\n"
      << "namespace graphics::fontdata {\n\n"
      << "namespace {\n\n"
      << "constexpr StrokeVertex kVertices[] = {\n";
  std::vector<std::size_t> first;
  std::size_t at = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    first.push_back(at);
    out << "    // '"
        << (i + kFirstChar == '\\' ? std::string("backslash")
                                   : std::string(1, char(i + kFirstChar)))
        << "'" << (g.repaired ? " (bounds moved to clear its ink)" : "") << "\n    ";
    if (g.vertices.empty()) out << "// (no strokes)";
    for (std::size_t k = 0; k < g.vertices.size(); ++k) {
      const Vertex& v = g.vertices[k];
      if (k > 0) out << (k % 8 == 0 ? ",\n    " : ", ");
      if (v.x == kPenUp) {
        out << "{kPenUp, 0}";
      } else {
        out << "{" << v.x - g.left << ", " << v.y - base << "}";
      }
    }
    out << (g.vertices.empty() ? "\n" : ",\n");
    at += g.vertices.size();
  }
  if (at == 0) out << "    {kPenUp, 0},\n";  // an array may not be empty
  out << "};\n\nconstexpr StrokeGlyph kGlyphs[] = {\n";
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    out << "    {" << first[i] << ", " << glyphs[i].vertices.size() << ", "
        << glyphs[i].right - glyphs[i].left << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "const StrokeFont " << symbol << " = {kGlyphs, kVertices, " << kFirstChar << ", "
      << glyphs.size() << ", " << base - cap_top << ", " << top << ", " << bottom << "};\n\n"
      << "}  // namespace graphics::fontdata\n";
  out.close();
  if (!out) fail(argv[3], "cannot write");
  return 0;
}
