// Build-time generator: reads GNU Unifont's unifont.hex and writes its
// Basic Multilingual Plane glyphs as tables for graphics/text/unifont_builtin.cpp.
//
// usage: hex2cpp unifont.hex OUT.cpp
//
// unifont.hex: one glyph a line, "XXXX:" and 32 or 64 hex digits (8 or 16
// pixels a row, 16 rows), sorted by code point.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "hex2cpp: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hex2cpp unifont.hex OUT.cpp\n");
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path);
  if (!in) fail(path, "cannot open (install the Debian package unifont)");
  std::vector<unsigned> codes, offsets;
  std::string bits;  // glyph bytes, hex pairs
  std::string line;
  unsigned last = 0;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
      fail(path, "line " + std::to_string(line_no) + ": no code");
    const unsigned code = static_cast<unsigned>(std::stoul(line.substr(0, colon), nullptr, 16));
    const std::string digits = line.substr(colon + 1);
    if (digits.size() != 32 && digits.size() != 64)
      fail(path, "line " + std::to_string(line_no) + ": not 16 rows of 8 or 16 pixels");
    if (code > 0xFFFF) continue;
    if (!codes.empty() && code <= last)
      fail(path, "line " + std::to_string(line_no) + ": not sorted");
    last = code;
    codes.push_back(code);
    offsets.push_back(static_cast<unsigned>(bits.size() / 2));
    bits += digits;
  }
  if (codes.empty()) fail(path, "has no glyphs");

  std::ofstream out(argv[2]);
  out << "// Generated at build time by hex2cpp from\n//   " << path
      << "\n// (Debian package unifont; GNU Unifont, GPL-2+ with the font embedding\n"
      << "// exception, or SIL OFL 1.1). Do not edit.\n"
      << "#include <cstddef>\n#include <cstdint>\n\n"
      << "namespace graphics::unifont::data {\n\n"
      << "extern const std::size_t kCount = " << codes.size() << ";\n"
      << "extern const std::uint16_t kCodes[] = {";
  for (std::size_t i = 0; i < codes.size(); ++i)
    out << (i == 0 ? "\n" : i % 16 ? "," : ",\n") << codes[i];
  out << "};\n// Byte offset of each glyph in kBits; the next one's tells its width.\n"
      << "extern const std::uint32_t kOffsets[] = {";
  for (std::size_t i = 0; i < offsets.size(); ++i)
    out << (i == 0 ? "\n" : i % 16 ? "," : ",\n") << offsets[i];
  out << "," << bits.size() / 2 << "};\nextern const unsigned char kBits[] =";
  for (std::size_t i = 0; i < bits.size(); i += 2) {
    if (i % 128 == 0) out << "\n\"";
    out << "\\x" << bits[i] << bits[i + 1];
    if (i % 128 == 126 || i + 2 == bits.size()) out << "\"";
  }
  out << ";\n\n}  // namespace graphics::unifont::data\n";
  out.close();
  if (!out) fail(argv[2], "cannot write");
  return 0;
}
