#include "graphics/fonts/jhf/emit.h"

#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "graphics/text/utf8.h"

namespace jhf {

void write_table(const std::string& out_path, const std::string& symbol,
                 const std::map<char32_t, Glyph>& glyphs, int cap_height, int x_top,
                 const Sources& sources) {
  std::vector<std::pair<char32_t, const Glyph*>> order;
  for (int c = kFirstChar; c <= kLastChar; ++c) order.emplace_back(c, &glyphs.at(c));
  for (const auto& [code, g] : glyphs)
    if (code > kLastChar) order.emplace_back(code, &g);

  int top = 0, bottom = 0;
  std::size_t total = 0;
  for (const auto& [code, gp] : order) {
    const Glyph& g = *gp;
    if (g.vertices.size() > 255) fail(sources.latin, "a glyph has more than 255 vertices");
    if (g.right - g.left > 255) fail(sources.latin, "a glyph is wider than 255 units");
    total += g.vertices.size();
    for (const Vertex& v : g.vertices) {
      if (v.x == kPenUp) continue;
      if (code >= 0x0300 && code < 0x0370) continue;  // marks move with their base
      top = std::min(top, v.y);
      bottom = std::max(bottom, v.y);
      if (v.x < -127 || v.x > 127 || v.y < -127 || v.y > 127)
        fail(sources.latin, "coordinate out of range");
    }
  }
  if (total > 65535) fail(sources.latin, "too many vertices");

  std::ofstream out(out_path);
  out << "// Generated at build time by jhf2cpp from\n"
      << "//   " << sources.latin << "\n//   " << sources.greek << "\n//   " << sources.cyrillic
      << "\n"
      << "// (Debian package hershey-fonts-data), with diacritics of the chart maker's\n"
      << "// own. Do not edit.\n"
      << "// Licence of the font data: free for any use, provided that these\n"
      << "// acknowledgements are distributed with it:\n"
      << "//   - The Hershey Fonts were originally created by Dr. A. V. Hershey while\n"
      << "//     working at the U. S. National Bureau of Standards.\n"
      << "//   - The format of the Font data in this distribution was originally\n"
      << "//     created by James Hurt, Cognition, Inc., 900 Technology Park Drive,\n"
      << "//     Billerica, MA 01821 (mit-eddie!ci-dandelion!hurt).\n"
      << "// Vertices: x from the glyph's left bound, y from the base line, y down;\n"
      << "// x == kPenUp lifts the pen. Glyphs: ASCII " << kFirstChar << " to " << kLastChar
      << ", then by code point.\n"
      << "#include \"graphics/fonts/fontdata.h\"\n\n"
      << "namespace graphics::fontdata {\n\n"
      << "namespace {\n\n"
      << "constexpr StrokeVertex kVertices[] = {\n";
  std::vector<std::size_t> first;
  std::size_t at = 0;
  for (const auto& [code, gp] : order) {
    const Glyph& g = *gp;
    first.push_back(at);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    out << "    // " << hex;
    if (code != '\\' && (code < 0x0300 || code >= 0x0370)) {
      std::string bytes;
      graphics::text_detail::append_utf8(bytes, code);
      out << " " << bytes;
    }
    out << (g.repaired ? " (bounds moved to clear its ink)" : "") << "\n    ";
    if (g.vertices.empty()) out << "// (no strokes)";
    for (std::size_t k = 0; k < g.vertices.size(); ++k) {
      const Vertex& v = g.vertices[k];
      if (k > 0) out << (k % 8 == 0 ? ",\n    " : ", ");
      if (v.x == kPenUp) {
        out << "{kPenUp, 0}";
      } else {
        out << "{" << v.x << ", " << v.y << "}";
      }
    }
    out << (g.vertices.empty() ? "\n" : ",\n");
    at += g.vertices.size();
  }
  out << "};\n\nconstexpr StrokeGlyph kGlyphs[] = {\n";
  for (std::size_t i = 0; i < order.size(); ++i) {
    out << "    {" << first[i] << ", " << order[i].second->vertices.size() << ", "
        << order[i].second->right - order[i].second->left << "},\n";
  }
  out << "};\n\nconstexpr CodeIndex kCodes[] = {\n";
  const int direct = kLastChar - kFirstChar + 1;
  for (std::size_t i = direct; i < order.size(); ++i) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(order[i].first));
    out << "    {" << hex << ", " << i << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "const StrokeFont " << symbol << " = {kGlyphs, kVertices, " << kFirstChar << ", " << direct
      << ", " << cap_height << ", " << top << ", " << bottom << ", kCodes, "
      << order.size() - direct << ", " << order.size() << ", " << -x_top << "};\n\n"
      << "}  // namespace graphics::fontdata\n";
  out.close();
  if (!out) fail(out_path, "cannot write");
}

}  // namespace jhf
