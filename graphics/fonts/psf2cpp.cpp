// Build-time generator: reads gzip-compressed PSF1 console fonts with a
// Unicode table (8 pixels wide and high, 256 or 512 glyphs) and writes the
// C++ tables declared in fontdata.h. The first face is taken whole, in its
// own order; each face after it adds the glyphs of the code points that no
// face before it maps, and the Cyrillic letters that the first face only
// approximates. Any fault in the input stops the build with a
// message naming the file.
//
// usage: psf2cpp OUT.cpp FONT.psf.gz [FONT.psf.gz ...]
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "psf2cpp: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

std::vector<std::uint8_t> read_gz(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) {
    fail(path, "cannot open (install the Debian package console-setup-linux)");
  }
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[16384];
  for (;;) {
    int got = gzread(in, chunk, sizeof chunk);
    if (got < 0) {
      int code = 0;
      std::string why = gzerror(in, &code);
      gzclose(in);
      fail(path, "cannot decompress: " + why);
    }
    if (got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  gzclose(in);
  return data;
}

struct Face {
  std::vector<std::array<std::uint8_t, 8>> glyphs;
  std::map<std::uint32_t, int> code_glyph;  // the first glyph listed wins
};

Face read_face(const std::string& path) {
  const std::vector<std::uint8_t> data = read_gz(path);
  // PSF1 header: magic 0x36 0x04, mode, bytes per glyph (= its height).
  constexpr int kHeight = 8;
  constexpr std::uint8_t kHasTable = 0x02;
  constexpr std::uint8_t k512Glyphs = 0x01;
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) fail(path, "not a PSF1 font");
  const std::uint8_t mode = data[2];
  const int count = (mode & k512Glyphs) != 0 ? 512 : 256;
  if (data[3] != kHeight) fail(path, "glyphs are not 8 pixels high");
  if ((mode & kHasTable) == 0) fail(path, "has no Unicode table");
  const std::size_t table_at = 4 + static_cast<std::size_t>(count) * kHeight;
  if (data.size() < table_at) fail(path, "truncated glyph data");

  Face face;
  for (int glyph = 0; glyph < count; ++glyph) {
    std::array<std::uint8_t, 8> rows;
    for (int row = 0; row < kHeight; ++row) rows[row] = data[4 + glyph * kHeight + row];
    face.glyphs.push_back(rows);
  }
  // Unicode table: per glyph, 16-bit little-endian code points, then
  // optional 0xFFFE-introduced sequences (skipped: we map single code
  // points only), ended by 0xFFFF.
  std::size_t at = table_at;
  for (int glyph = 0; glyph < count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      if (at + 2 > data.size()) fail(path, "truncated Unicode table");
      const unsigned code = data[at] | (data[at + 1] << 8);
      at += 2;
      if (code == 0xFFFF) break;
      if (code == 0xFFFE) {
        in_sequence = true;
        continue;
      }
      if (!in_sequence) face.code_glyph.emplace(code, glyph);
    }
  }
  // Where a face lacks a letter, its makers put the nearest box-drawing
  // glyph in its place (Uni2-VGA8 draws Γ as ├, П as ╨-like junk); such a
  // letter is left to a later face or to Unifont. A box glyph that is also
  // an ASCII one (╳ and X) is a fair likeness and stays.
  std::set<std::array<std::uint8_t, 8>> boxes, ascii;
  for (const auto& [code, glyph] : face.code_glyph) {
    if (code >= 0x2500 && code < 0x25A0) boxes.insert(face.glyphs[glyph]);
    if (code < 0x80) ascii.insert(face.glyphs[glyph]);
  }
  // The 8 × 8 faces' Greek is wholly of such stand-ins, from the old PC
  // code page (β is drawn as Γ, γ as π, λ as δ, ι and κ alike), so Greek
  // is taken from none of them.
  for (auto it = face.code_glyph.begin(); it != face.code_glyph.end();) {
    const auto& rows = face.glyphs[it->second];
    const bool letter = it->first >= 0x0370 && it->first < 0x2000;
    const bool greek = it->first >= 0x0370 && it->first < 0x0400;
    if (greek || (letter && boxes.count(rows) != 0 && ascii.count(rows) == 0)) {
      it = face.code_glyph.erase(it);
    } else {
      ++it;
    }
  }
  return face;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: psf2cpp OUT.cpp FONT.psf.gz [FONT.psf.gz ...]\n");
    return 2;
  }
  const std::string first_path = argv[2];
  Face merged = read_face(first_path);
  if (merged.code_glyph.find('?') == merged.code_glyph.end())
    fail(first_path, "has no glyph for '?'");
  const int first_count = static_cast<int>(merged.glyphs.size());
  std::map<std::array<std::uint8_t, 8>, int> added;  // bitmaps of later faces, shared
  for (int f = 3; f < argc; ++f) {
    const Face face = read_face(argv[f]);
    for (const auto& [code, glyph] : face.code_glyph) {
      // The first face (a Latin one) maps Cyrillic letters to whatever
      // Latin glyph looks closest; a later face that draws them takes them
      // over.
      const bool script = code >= 0x0370 && code < 0x0530;
      const auto have = merged.code_glyph.find(code);
      if (have != merged.code_glyph.end() && !(script && have->second < first_count)) continue;
      if (have != merged.code_glyph.end()) merged.code_glyph.erase(have);
      const auto& rows = face.glyphs[glyph];
      auto it = added.find(rows);
      if (it == added.end()) {
        it = added.emplace(rows, static_cast<int>(merged.glyphs.size())).first;
        merged.glyphs.push_back(rows);
      }
      merged.code_glyph.emplace(code, it->second);
    }
  }
  if (merged.glyphs.size() > 65535) fail(argv[argc - 1], "too many glyphs");

  std::ofstream out(argv[1]);
  out << "// Generated at build time by psf2cpp from\n";
  for (int f = 2; f < argc; ++f) out << "//   " << argv[f] << "\n";
  out << "// (Debian package console-setup-linux; its copyright notes say: \"All console\n"
      << "// fonts are public domain by nature.\"). Do not edit.\n"
      << "// Glyph rows top to bottom; bit 7 of a row is its leftmost pixel.\n"
      << "#include \"graphics/fonts/fontdata.h\"\n\n"
      << "namespace graphics::fontdata {\n\n"
      << "const int kConsoleGlyphCount = " << merged.glyphs.size() << ";\n\n"
      << "const std::uint8_t kConsoleBitmap[][kConsoleCell] = {\n";
  char hex[8];
  for (std::size_t glyph = 0; glyph < merged.glyphs.size(); ++glyph) {
    out << "    {";
    for (int row = 0; row < 8; ++row) {
      std::snprintf(hex, sizeof hex, "0x%02x", merged.glyphs[glyph][row]);
      out << hex << (row + 1 < 8 ? ", " : "");
    }
    out << "},  // " << glyph << "\n";
  }
  out << "};\n\nconst CodeGlyph kConsoleMap[] = {\n";
  for (const auto& [code, glyph] : merged.code_glyph) {
    std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(code));
    out << "    {" << hex << ", " << glyph << "},\n";
  }
  out << "};\n\nconst std::size_t kConsoleMapSize = " << merged.code_glyph.size() << ";\n\n"
      << "}  // namespace graphics::fontdata\n";
  out.close();
  if (!out) fail(argv[1], "cannot write");
  return 0;
}
