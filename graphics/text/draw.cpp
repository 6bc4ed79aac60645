// Measuring and drawing text: the loops that walk a text's characters,
// look each glyph up in its font and the mask cache, and blit it (or draw
// it stroke by stroke or span by span when there is no mask).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "graphics/fonts/fontdata.h"
#include "graphics/text/bitmap_glyphs.h"
#include "graphics/text/common.h"
#include "graphics/text/glyph_mask.h"
#include "graphics/text/mask_cache.h"
#include "graphics/text/scripts.h"
#include "graphics/text/stroke_glyphs.h"
#include "graphics/text/text.h"
#include "graphics/text/utf8.h"

namespace graphics {

using namespace text_detail;

namespace {

// Both return how far the text reaches (characters here, font units for
// strokes) when they walked all of it, and -1 when they stopped early.
std::int64_t draw_bitmap(Framebuffer& frame, std::uint8_t colour, int size, int x, int top,
                         std::string_view text) {
  const int cell = fd::kConsoleCell * size;
  if (top >= frame.height() || top + cell <= 0) return -1;
  std::lock_guard lock(cache_mutex());
  MaskCache& cache = mask_cache();
  SlotTable* slots = cache.slots(0, size, fd::kConsoleGlyphCount, 1);
  std::int64_t chars = 0;
  for (std::size_t i = 0; i < text.size(); x += cell, ++chars) {
    const int glyph = console_glyph(next_char(text, i));
    if (x >= frame.width()) return -1;
    if (x + cell <= 0) continue;
    const GlyphMask* mask = find_mask(cache, slots, static_cast<std::size_t>(glyph),
                                      [&] { return bitmap_mask(glyph, size); });
    if (mask == nullptr) {
      bitmap_glyph(frame, colour, size, x, top, glyph);
    } else if (mask->width > 0) {
      blit(frame, colour, *mask, x + mask->left, top + mask->top);
    }
  }
  return chars;
}

std::int64_t draw_strokes(Framebuffer& frame, std::uint8_t colour, const fd::StrokeFont& font,
                          int size, int x, int base, std::string_view text) {
  const StrokeSize& style = stroke_size(font, size);
  const Scale scale = style.scale;
  if (add(base, scale.px(font.top)) >= frame.height() || add(base, scale.px(font.bottom)) < 0)
    return -1;
  const int phases = style.phases;
  const std::int64_t step = style.step;
  const int f = &font == &fd::kTriplex ? 1 : 2;
  const int s = clamp_size(size);
  std::lock_guard lock(cache_mutex());
  MaskCache& cache = mask_cache();
  SlotTable* slots = cache.slots(f, s, font.total_glyphs, phases);
  std::int64_t pen = 0;  // font units from the text's left edge
  // pen = wholes · D + phase, kept up to date with a multiplication by
  // D's inverse rather than divisions: a glyph's advance is often more
  // than 2 D, and an int division a glyph was a fifth of drawing it.
  const std::uint64_t inverse = style.inverse;
  std::int64_t wholes = 0;
  int phase = 0;
  // A pen at wholes · D + phase units is px(phase) <= N pixels right of
  // wholes · N, which bounds where a glyph starts without rounding.
  for (std::size_t i = 0; i < text.size();) {
    const fd::StrokeGlyph& glyph = stroke_glyph(font, next_char(text, i));
    if (x + wholes * step >= frame.width()) return -1;
    const std::int64_t origin = pen;
    const int at = phase;
    const std::int64_t at_wholes = wholes;
    pen += glyph.advance;
    phase += glyph.advance;
    const int carry = static_cast<int>((static_cast<std::uint64_t>(phase) * inverse) >> 32);
    wholes += carry;
    phase -= carry * phases;
    if (x + (wholes + 1) * step < 0) continue;  // ends left of the frame
    const int index = static_cast<int>(&glyph - font.glyphs);
    const GlyphMask* mask = find_mask(cache, slots, static_cast<std::size_t>(index) * phases + at,
                                      [&] { return stroke_mask(font, glyph, scale, at); });
    if (mask == nullptr) {
      glyph_strokes(frame, colour, font, glyph, scale, x, origin, base);
      continue;
    }
    if (mask->width == 0) continue;
    const std::int64_t left = std::int64_t{x} + at_wholes * step + mask->left;
    if (left >= frame.width() || left + mask->width <= 0) continue;
    blit(frame, colour, *mask, static_cast<int>(left), base + mask->top);
  }
  return pen;
}

}  // namespace

int text_height(int font, int size) {
  if (const fd::StrokeFont* f = stroke_font(font)) return stroke_size(*f, size).cap;
  return fd::kConsoleCell * clamp_size(size);
}

int text_width(int font, int size, std::string_view text) {
  if (!plain_ascii(text)) return shaped_width(font, size, text);
  if (const fd::StrokeFont* f = stroke_font(font)) {
    return stroke_scale(*f, size).px(stroke_units(*f, text));
  }
  return to_int(std::int64_t{fd::kConsoleCell} * clamp_size(size) * count_chars(text));
}

Point draw_text(Framebuffer& frame, std::uint8_t colour, int font, int size, int x, int top,
                std::string_view text) {
  const int base = add(top, text_height(font, size));
  if (!plain_ascii(text))
    return {add(x, draw_shaped(frame, colour, font, size, x, top, text)), base};
  int width;
  if (const fd::StrokeFont* f = stroke_font(font)) {
    const std::int64_t units = draw_strokes(frame, colour, *f, size, x, base, text);
    width = units >= 0 ? stroke_scale(*f, size).px(units) : text_width(font, size, text);
  } else {
    const int s = clamp_size(size);
    const std::int64_t chars = draw_bitmap(frame, colour, s, x, top, text);
    width = chars >= 0 ? to_int(std::int64_t{fd::kConsoleCell} * s * chars)
                       : text_width(font, size, text);
  }
  return {add(x, width), base};
}

bool glyph_polylines(int font, char32_t code, GlyphPolylines& out) {
  const fd::StrokeFont* f = stroke_font(font);
  if (f == nullptr) return false;
  const int index = find_stroke_glyph(*f, code);
  if (index < 0) return false;
  const fd::StrokeGlyph& g = f->glyphs[index];
  out.advance = g.advance;
  out.cap_height = f->cap_height;
  out.polylines.clear();
  bool down = false;
  for (int k = 0; k < g.count; ++k) {
    const fd::StrokeVertex v = f->vertices[g.first + k];
    if (v.x == fd::kPenUp) {
      down = false;
      continue;
    }
    if (!down) out.polylines.emplace_back();
    out.polylines.back().push_back({v.x, v.y});
    down = true;
  }
  return true;
}

void set_glyph_cache(bool enabled) {
  std::lock_guard lock(cache_mutex());
  mask_cache().set_enabled(enabled);
}

}  // namespace graphics
