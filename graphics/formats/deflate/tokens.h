// What the deflate matcher hands the Huffman coder: the format's limits
// (RFC 1951) and one token per literal byte or match, packed in 32 bits.
// Internal to graphics/formats/deflate.
#pragma once

#include <cstdint>

namespace graphics::deflate_detail {

inline constexpr int kWindow = 32768;  // the farthest a match may reach back
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 258;

// A literal (dist 0) or a match, packed: value or length in the high half.
using Token = std::uint32_t;
inline Token literal(std::uint8_t byte) { return Token{byte} << 16; }
inline Token match(int length, int dist) {
  return static_cast<Token>(length) << 16 | static_cast<Token>(dist);
}

}  // namespace graphics::deflate_detail
