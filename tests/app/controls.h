// What the tests of echoed text look for: a byte a terminal would obey.
#pragma once

#include <cstddef>
#include <string>

namespace controls {

// The offset of the first control character a terminal would act on (C0
// but the line break, DEL, C1 in UTF-8), or npos.
inline std::size_t first_control(const std::string& s) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    const bool c1 =
        b == 0xC2 && k + 1 < s.size() && (static_cast<unsigned char>(s[k + 1]) & 0xE0) == 0x80;
    if ((b < 0x20 && b != '\n') || b == 0x7F || c1) return k;
  }
  return std::string::npos;
}

}  // namespace controls
