// Build-time generator: reads a gzip-compressed PSF1 console font with a
// Unicode table (8 pixels wide and high, 256 glyphs) and writes the C++
// tables declared in fontdata.h. Any fault in the input stops the build
// with a message naming the file.
//
// usage: psf2cpp FONT.psf.gz OUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2cpp FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::vector<std::uint8_t> data = read_gz(path);

  // PSF1 header: magic 0x36 0x04, mode, bytes per glyph (= its height).
  constexpr int kGlyphs = 256;
  constexpr int kHeight = 8;
  constexpr std::uint8_t kHasTable = 0x02;
  constexpr std::uint8_t k512Glyphs = 0x01;
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) fail(path, "not a PSF1 font");
  const std::uint8_t mode = data[2];
  if ((mode & k512Glyphs) != 0) fail(path, "has 512 glyphs; expected 256");
  if (data[3] != kHeight) fail(path, "glyphs are not 8 pixels high");
  if ((mode & kHasTable) == 0) fail(path, "has no Unicode table");
  const std::size_t table_at = 4 + kGlyphs * kHeight;
  if (data.size() < table_at) fail(path, "truncated glyph data");

  // Unicode table: per glyph, 16-bit little-endian code points, then
  // optional 0xFFFE-introduced sequences (skipped: we map single code
  // points only), ended by 0xFFFF. The first glyph listed for a code
  // point wins.
  std::map<std::uint32_t, int> code_glyph;
  std::size_t at = table_at;
  for (int glyph = 0; glyph < kGlyphs; ++glyph) {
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
      if (!in_sequence) code_glyph.emplace(code, glyph);
    }
  }
  if (code_glyph.find('?') == code_glyph.end()) fail(path, "has no glyph for '?'");

  std::ofstream out(argv[2]);
  out << "// Generated at build time by psf2cpp from\n"
      << "//   " << path << "\n"
      << "// (Debian package console-setup-linux; its copyright notes say: \"All console\n"
      << "// fonts are public domain by nature.\"). Do not edit.\n"
      << "// Glyph rows top to bottom; bit 7 of a row is its leftmost pixel.\n"
      << "#include \"graphics/fonts/fontdata.h\"\n\n"
      << "namespace graphics::fontdata {\n\n"
      << "const std::uint8_t kConsoleBitmap[kConsoleGlyphCount][kConsoleCell] = {\n";
  char hex[8];
  for (int glyph = 0; glyph < kGlyphs; ++glyph) {
    out << "    {";
    for (int row = 0; row < kHeight; ++row) {
      std::snprintf(hex, sizeof hex, "0x%02x", data[4 + glyph * kHeight + row]);
      out << hex << (row + 1 < kHeight ? ", " : "");
    }
    out << "},  // " << glyph << "\n";
  }
  out << "};\n\nconst CodeGlyph kConsoleMap[] = {\n";
  for (const auto& [code, glyph] : code_glyph) {
    std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(code));
    out << "    {" << hex << ", " << glyph << "},\n";
  }
  out << "};\n\nconst std::size_t kConsoleMapSize = " << code_glyph.size() << ";\n\n"
      << "}  // namespace graphics::fontdata\n";
  out.close();
  if (!out) fail(argv[2], "cannot write");
  return 0;
}
