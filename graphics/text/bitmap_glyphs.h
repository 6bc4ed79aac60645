// The console bitmap font (font 0): code point to glyph, a glyph drawn as
// spans, and its pixel mask. Each cell is kConsoleCell · size pixels
// square, placed by its top-left corner. Internal to graphics/text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "graphics/fonts/fontdata.h"
#include "graphics/framebuffer.h"
#include "graphics/text/glyph_mask.h"
#include "graphics/text/text.h"
#include "graphics/text/utf8.h"

namespace graphics::text_detail {

namespace fd = fontdata;

// The glyph for a code point by search, or -1 if the font lacks it.
int find_console_glyph(char32_t code);

// The glyph for a code point, the replacement's if the font lacks it.
[[gnu::always_inline]] inline int console_glyph(char32_t code) {
  static const int replacement = find_console_glyph(kReplacement);  // the generator ensures it
  // Latin-1, nearly all that labels hold, by table rather than a search.
  static const auto latin1 = [] {
    std::array<std::uint8_t, 256> table{};
    for (char32_t c = 0; c < 256; ++c) {
      const int glyph = find_console_glyph(c);
      table[c] = static_cast<std::uint8_t>(glyph >= 0 ? glyph : replacement);
    }
    return table;
  }();
  if (code < 256) return latin1[code];
  const int glyph = find_console_glyph(code);
  return glyph >= 0 ? glyph : replacement;
}

// One console glyph's ink with its cell's top-left at (x, top).
void bitmap_glyph(Framebuffer& frame, std::uint8_t colour, int size, int x, int top, int glyph);
// The glyph's mask, rows relative to the cell's top.
GlyphMask bitmap_mask(int glyph, int size);
// The glyph's set pixels as runs, as bitmap_glyph spans them, for vector
// writers; x may lie beyond the int range (positions saturate).
void bitmap_runs(int glyph, int size, std::int64_t x, int top, std::vector<PixelRun>& runs);

}  // namespace graphics::text_detail
