#include "graphics/text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "graphics/fonts/fontdata.h"
#include "graphics/raster.h"

namespace graphics {

namespace {

namespace fd = fontdata;

struct Ratio {
  int num;
  int den;
};

// Glyph scale by size 1..10 (size 4 is the native scale).
constexpr Ratio kSizeScale[10] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                  {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

// Capital height in pixels at size 4, chosen for the charts' fixed layouts:
// triplex capitals are 30 px tall at size 5 (22.5 · 4/3); the small font's
// are 7 px at size 4, so a size-5 label under the bar axis and a size-8
// value in the 30 px above a bar both fit. With the Hershey Roman faces'
// 21-unit capitals that is 15/14 and 1/3 pixel per unit.
constexpr Ratio kTriplexCap = {45, 2};
constexpr Ratio kSmallCap = {7, 1};

constexpr char32_t kReplacement = U'?';

int clamp_size(int size) { return std::clamp(size, 1, 10); }

// Sums that saturate, so that no position or text length can overflow.
int to_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}
int add(int a, int b) { return to_int(std::int64_t{a} + b); }

const fd::StrokeFont* stroke_font(int font) {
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

Scale stroke_scale(const fd::StrokeFont& font, int size) {
  const Ratio cap = &font == &fd::kTriplex ? kTriplexCap : kSmallCap;
  const Ratio by_size = kSizeScale[clamp_size(size) - 1];
  const std::int64_t den = std::int64_t{cap.den} * font.cap_height * by_size.den;
  const std::uint64_t two_den = 2 * static_cast<std::uint64_t>(den);
  return {std::int64_t{cap.num} * by_size.num, den, (std::uint64_t{1} << 40) / two_den + 1,
          std::min<std::uint64_t>(std::uint64_t{1} << 24, (std::uint64_t{1} << 40) / two_den)};
}

// Decodes one UTF-8 character from text at i and advances i. A malformed
// sequence (stray continuation byte, overlong form, surrogate, beyond
// U+10FFFF, cut short) yields one kReplacement for its longest valid
// prefix, or for its first byte.
char32_t next_char(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i++);
  if (lead < 0x80) return lead;
  int more;
  char32_t code;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return kReplacement;
  }
  for (int k = 0; k < more; ++k, lo = 0x80, hi = 0xBF) {
    if (i >= text.size() || byte(i) < lo || byte(i) > hi) return kReplacement;
    code = (code << 6) | (byte(i++) & 0x3F);
  }
  return code;
}

int console_glyph(char32_t code) {
  const fd::CodeGlyph* begin = fd::kConsoleMap;
  const fd::CodeGlyph* end = fd::kConsoleMap + fd::kConsoleMapSize;
  const auto find = [&](char32_t c) {
    const fd::CodeGlyph* it = std::lower_bound(
        begin, end, c, [](const fd::CodeGlyph& e, char32_t v) { return e.code < v; });
    return it != end && it->code == c ? it->glyph : -1;
  };
  const int glyph = find(code);
  if (glyph >= 0) return glyph;
  static const int replacement = find(kReplacement);  // the generator ensures it exists
  return replacement;
}

const fd::StrokeGlyph& stroke_glyph(const fd::StrokeFont& font, char32_t code) {
  const std::int64_t index = std::int64_t{code} - font.first_char;
  if (index >= 0 && index < font.glyph_count) return font.glyphs[index];
  return font.glyphs[kReplacement - font.first_char];
}

std::int64_t count_chars(std::string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) next_char(text, i);
  return n;
}

std::int64_t stroke_units(const fd::StrokeFont& font, std::string_view text) {
  std::int64_t units = 0;
  for (std::size_t i = 0; i < text.size();) units += stroke_glyph(font, next_char(text, i)).advance;
  return units;
}

void draw_bitmap(Framebuffer& frame, std::uint8_t colour, int size, int x, int top,
                 std::string_view text) {
  const int cell = fd::kConsoleCell * size;
  if (top >= frame.height() || top + cell <= 0) return;
  for (std::size_t i = 0; i < text.size(); x += cell) {
    const int glyph = console_glyph(next_char(text, i));
    if (x >= frame.width()) break;
    if (x + cell <= 0) continue;
    for (int row = 0; row < fd::kConsoleCell; ++row) {
      unsigned bits = fd::kConsoleBitmap[glyph][row];
      // Each run of set bits, leftmost first, becomes one span per pixel row.
      for (int col = 0; bits != 0;) {
        while ((bits & 0x80) == 0) {
          bits = (bits << 1) & 0xFF;
          ++col;
        }
        const int start = col;
        while ((bits & 0x80) != 0) {
          bits = (bits << 1) & 0xFF;
          ++col;
        }
        const int x0 = x + start * size;
        const int x1 = x + col * size - 1;
        for (int k = 0; k < size; ++k) draw_span(frame, top + row * size + k, x0, x1, colour);
      }
    }
  }
}

void draw_strokes(Framebuffer& frame, std::uint8_t colour, const fd::StrokeFont& font,
                  const Scale& scale, int x, int base, std::string_view text) {
  if (add(base, scale.px(font.top)) >= frame.height() || add(base, scale.px(font.bottom)) < 0)
    return;
  std::int64_t pen = 0;  // font units from the text's left edge
  for (std::size_t i = 0; i < text.size();) {
    const fd::StrokeGlyph& glyph = stroke_glyph(font, next_char(text, i));
    if (add(x, scale.px(pen)) >= frame.width()) break;
    const std::int64_t origin = pen;
    pen += glyph.advance;
    if (add(x, scale.px(pen)) < 0) continue;
    const fd::StrokeVertex* v = font.vertices + glyph.first;
    bool down = false;
    Point last{};
    for (int k = 0; k < glyph.count; ++k) {
      if (v[k].x == fd::kPenUp) {
        down = false;
        continue;
      }
      const Point p{x + scale.px(origin + v[k].x), base + scale.px(v[k].y)};
      if (down) draw_line(frame, last.x, last.y, p.x, p.y, colour);
      last = p;
      down = true;
    }
  }
}

}  // namespace

int text_height(int font, int size) {
  if (const fd::StrokeFont* f = stroke_font(font)) return stroke_scale(*f, size).px(f->cap_height);
  return fd::kConsoleCell * clamp_size(size);
}

int text_width(int font, int size, std::string_view text) {
  if (const fd::StrokeFont* f = stroke_font(font)) {
    return stroke_scale(*f, size).px(stroke_units(*f, text));
  }
  return to_int(std::int64_t{fd::kConsoleCell} * clamp_size(size) * count_chars(text));
}

Point draw_text(Framebuffer& frame, std::uint8_t colour, int font, int size, int x, int top,
                std::string_view text) {
  const int base = add(top, text_height(font, size));
  if (const fd::StrokeFont* f = stroke_font(font)) {
    draw_strokes(frame, colour, *f, stroke_scale(*f, size), x, base, text);
  } else {
    draw_bitmap(frame, colour, clamp_size(size), x, top, text);
  }
  return {add(x, text_width(font, size, text)), base};
}

}  // namespace graphics
