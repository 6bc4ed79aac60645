// Unifont read at run time from the installed Debian file (unifont.hex),
// only when a text first needs a character from it: the file is mapped and
// searched in place, so a run that never needs it never opens it.
//
// unifont.hex: one glyph a line, "XXXX:" and 32 or 64 hex digits (8 or 16
// pixels a row, 16 rows), lines sorted by code point.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "graphics/text/unifont.h"

#ifndef CHARTMAKER_UNIFONT_HEX
#define CHARTMAKER_UNIFONT_HEX "/usr/share/unifont/unifont.hex"
#endif

namespace graphics::unifont {
namespace {

// The file's text, mapped once for the rest of the run; empty when it
// cannot be read (then every character falls back to the caller's box).
std::string_view file_text() {
  static const std::string_view text = [] {
    const int fd = open(CHARTMAKER_UNIFONT_HEX, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string_view{};
    struct stat st {};
    std::string_view mapped;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED)
        mapped = {static_cast<const char*>(p), static_cast<std::size_t>(st.st_size)};
    }
    close(fd);
    return mapped;
  }();
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code point of the line that starts at `at`, or -1 for a line that
// does not start with hex digits and a colon.
long line_code(std::string_view text, std::size_t at) {
  long code = 0;
  std::size_t k = at;
  for (; k < text.size() && k < at + 8 && text[k] != ':'; ++k) {
    const int d = hex_digit(text[k]);
    if (d < 0) return -1;
    code = code * 16 + d;
  }
  return k < text.size() && text[k] == ':' && k > at ? code : -1;
}

std::size_t line_start(std::string_view text, std::size_t at) {
  while (at > 0 && text[at - 1] != '\n') --at;
  return at;
}

Glyph parse(std::string_view text, std::size_t at) {
  Glyph g;
  const std::size_t colon = text.find(':', at);
  std::size_t end = text.find('\n', colon);
  if (end == std::string_view::npos) end = text.size();
  const std::size_t digits = end - colon - 1;
  if (digits != 32 && digits != 64) return g;
  const int per_row = static_cast<int>(digits / 16);  // 2 or 4 hex digits
  for (int row = 0; row < kRows; ++row) {
    unsigned bits = 0;
    for (int k = 0; k < per_row; ++k) {
      const int d = hex_digit(text[colon + 1 + static_cast<std::size_t>(row * per_row + k)]);
      if (d < 0) return Glyph{};
      bits = bits * 16 + static_cast<unsigned>(d);
    }
    g.rows[row] = static_cast<std::uint16_t>(per_row == 2 ? bits << 8 : bits);
  }
  g.width = per_row * 4;
  return g;
}

}  // namespace

Glyph find(char32_t code) {
  if (code > 0xFFFF) return {};
  const std::string_view text = file_text();
  // Binary search over byte offsets, each probe moved back to its line's
  // start: the lines differ in length.
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    const std::size_t at = line_start(text, lo + (hi - lo) / 2);
    const long c = line_code(text, at);
    if (c < 0) return {};  // not a Unifont file
    if (static_cast<char32_t>(c) == code) return parse(text, at);
    if (static_cast<char32_t>(c) < code) {
      const std::size_t next = text.find('\n', at);
      if (next == std::string_view::npos) break;
      lo = next + 1;
    } else {
      hi = at;
    }
  }
  return {};
}

}  // namespace graphics::unifont
