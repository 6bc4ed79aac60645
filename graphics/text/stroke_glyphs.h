// The stroked fonts (1 triplex, 2 small): their scale by size, worked out
// exactly once per font and size, glyph lookup, and a glyph drawn stroke
// by stroke or made into a mask for one sub-pixel phase. Positions are in
// font units from the text's left edge; y grows down from the base line.
// Internal to graphics/text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "graphics/fonts/fontdata.h"
#include "graphics/framebuffer.h"
#include "graphics/text/common.h"
#include "graphics/text/glyph_mask.h"
#include "graphics/text/utf8.h"

namespace graphics::text_detail {

namespace fd = fontdata;

// The stroked font of a font number, or null for the bitmap font.
inline const fd::StrokeFont* stroke_font(int font) {
  switch (font) {
    case 1:
      return &fd::kTriplex;
    case 2:
      return &fd::kSmall;
    default:
      return nullptr;  // the bitmap font
  }
}

// Font units → pixels for one font and size, exact.
struct Scale {
  std::int64_t num;
  std::int64_t den;
  // With inverse = floor(2^40 / (2 den)) + 1, (d * inverse) >> 40 is exactly
  // d / (2 den) for dividends d below `limit` (at most 2^40 / (2 den), so the
  // error stays under one step, and 2^24, so the product fits 64 bits). The
  // two divisions a glyph vertex needs become multiplications; they were a
  // third of the time of drawing stroked text.
  std::uint64_t inverse;
  std::uint64_t limit;
  // value · num / den, rounded to nearest, halves away from zero, so that
  // shapes above and below the base line round alike.
  int px(std::int64_t units) const {
    const std::int64_t n = units * num;
    const std::uint64_t d =
        2 * static_cast<std::uint64_t>(n < 0 ? -n : n) + static_cast<std::uint64_t>(den);
    const std::int64_t q = static_cast<std::int64_t>(
        d < limit ? (d * inverse) >> 40 : d / (2 * static_cast<std::uint64_t>(den)));
    return to_int(n < 0 ? -q : q);
  }
};

// What a stroked font at one size needs, worked out once: a text asks for
// it several times (width, height, drawing), and each time cost divisions.
struct StrokeSize {
  Scale scale;
  int phases;         // D of the scale reduced to N/D pixels a unit
  std::int64_t step;  // N: D units make a whole N pixels
  int cap;            // cap height in pixels
  // ceil(2^32 / D): (n · inverse) >> 32 is n / D exactly for n below
  // 2^32 / D, which a phase plus one glyph's advance always is.
  std::uint64_t inverse;
};

// The table entry of a font and size (clamped).
const StrokeSize& stroke_size(const fd::StrokeFont& font, int size);

inline const Scale& stroke_scale(const fd::StrokeFont& font, int size) {
  return stroke_size(font, size).scale;
}

inline const fd::StrokeGlyph& stroke_glyph(const fd::StrokeFont& font, char32_t code) {
  const std::int64_t index = std::int64_t{code} - font.first_char;
  if (index >= 0 && index < font.glyph_count) return font.glyphs[index];
  return font.glyphs[kReplacement - font.first_char];
}

// The glyph of any code point by search: printable ASCII directly, the rest
// in the font's code table; -1 when the font lacks it.
int find_stroke_glyph(const fd::StrokeFont& font, char32_t code);

// The sum of the advance widths of text's glyphs, in font units.
std::int64_t stroke_units(const fd::StrokeFont& font, std::string_view text);

// The glyph's strokes with its left bound at pixel column `left` plus
// `origin` font units, on base line `base`.
void glyph_strokes(Framebuffer& frame, std::uint8_t colour, const fd::StrokeFont& font,
                   const fd::StrokeGlyph& glyph, const Scale& scale, int left, std::int64_t origin,
                   int base);

// The glyph's mask at origin `phase` (0 <= phase < the scale's D), rows
// relative to the base line.
GlyphMask stroke_mask(const fd::StrokeFont& font, const fd::StrokeGlyph& glyph, const Scale& scale,
                      int phase);

}  // namespace graphics::text_detail
