// Text beyond printable ASCII: measured and drawn after shaping (see
// shape.h), each character from the first face that has it. Printable
// ASCII takes the loops of draw.cpp, which draw it to the same pixels
// faster. Internal to graphics/text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "graphics/framebuffer.h"
#include "graphics/text/text.h"

namespace graphics::text_detail {

// Only printable ASCII goes the fast way: everything else (controls
// included, which no font draws) is shaped and looked up by code point.
// Eight bytes at a time: a byte is below 0x20 when subtracting 0x20 borrows
// into its top bit, and above 0x7E when adding 1 carries into it.
[[gnu::always_inline]] inline bool plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if ((((w - 0x20 * kOnes) & ~w) | (w + kOnes) | w) & kTops) return false;
  }
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7E)
      return false;
  return true;
}

// The width of a shaped text, as text_width measures it.
[[gnu::cold]] int shaped_width(int font, int size, std::string_view text);

// Draws a shaped text with its box's top-left at (x, top); returns its
// width.
[[gnu::cold]] int draw_shaped(Framebuffer& frame, std::uint8_t colour, int font, int size, int x,
                              int top, std::string_view text);

// Adds a shaped text's ink, as text_ink gives it, to ink.
[[gnu::cold]] void shaped_ink(int font, int size, int x, int top, std::string_view text,
                              TextInk& ink);

}  // namespace graphics::text_detail
