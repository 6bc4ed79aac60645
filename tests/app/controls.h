// What the tests of echoed text look for: a character a terminal would obey.
#pragma once

#include <cstddef>
#include <string>

namespace controls {

// The offset of the first control character a terminal would act on (C0
// but the line break, DEL, C1 in UTF-8, and the bidirectional embeddings,
// overrides and isolates U+202A..U+202E and U+2066..U+2069), or npos.
inline std::size_t first_control(const std::string& s) {
  const auto at = [&](std::size_t k) {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
  };
  for (std::size_t k = 0; k < s.size(); ++k) {
    const unsigned b = at(k);
    const bool c1 = b == 0xC2 && (at(k + 1) & 0xE0) == 0x80;
    const bool bidi = b == 0xE2 && ((at(k + 1) == 0x80 && at(k + 2) >= 0xAA && at(k + 2) <= 0xAE) ||
                                    (at(k + 1) == 0x81 && at(k + 2) >= 0xA6 && at(k + 2) <= 0xA9));
    if ((b < 0x20 && b != '\n') || b == 0x7F || c1 || bidi) return k;
  }
  return std::string::npos;
}

}  // namespace controls
