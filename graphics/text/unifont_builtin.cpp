// Unifont built into the program: tables generated at build time from the
// Debian file (graphics/fonts/hex2cpp.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/text/unifont.h"

namespace graphics::unifont {

namespace data {
extern const std::size_t kCount;
extern const std::uint16_t kCodes[];
// Byte offsets into kBits, in the order of kCodes; one entry past the last glyph is needed, since
// find reads entry i + 1.
extern const std::uint32_t kOffsets[];
extern const unsigned char kBits[];
}  // namespace data

Glyph find(char32_t code) {
  if (code > 0xFFFF) return {};
  const std::uint16_t* end = data::kCodes + data::kCount;
  // Needs kCodes ascending; the cast loses nothing, as larger codes have already returned.
  const std::uint16_t* it = std::lower_bound(data::kCodes, end, static_cast<std::uint16_t>(code));
  if (it == end || *it != code) return {};
  const std::size_t i = static_cast<std::size_t>(it - data::kCodes);
  const unsigned char* bits = data::kBits + data::kOffsets[i];
  // 32 bytes are 16 rows of two; any other length is read as one byte a row.
  const bool wide = data::kOffsets[i + 1] - data::kOffsets[i] == 32;
  Glyph g;
  g.width = wide ? 16 : 8;
  for (std::size_t row = 0; row < kRows; ++row) {
    // High byte first: 0x12, 0x34 give 0x1234, a narrow 0x18 gives 0x1800.
    g.rows[row] =
        static_cast<std::uint16_t>(wide ? bits[2 * row] << 8 | bits[2 * row + 1] : bits[row] << 8);
  }
  return g;
}

}  // namespace graphics::unifont
