#include "graphics/text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <vector>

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

Scale make_scale(const fd::StrokeFont& font, int size) {
  const Ratio cap = &font == &fd::kTriplex ? kTriplexCap : kSmallCap;
  const Ratio by_size = kSizeScale[size - 1];
  const std::int64_t den = std::int64_t{cap.den} * font.cap_height * by_size.den;
  const std::uint64_t two_den = 2 * static_cast<std::uint64_t>(den);
  return {std::int64_t{cap.num} * by_size.num, den, (std::uint64_t{1} << 40) / two_den + 1,
          std::min<std::uint64_t>(std::uint64_t{1} << 24, (std::uint64_t{1} << 40) / two_den)};
}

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

const StrokeSize& stroke_size(const fd::StrokeFont& font, int size) {
  using Table = std::array<std::array<StrokeSize, 10>, 2>;
  static const Table table = [] {
    Table t;
    for (int f = 0; f < 2; ++f) {
      const fd::StrokeFont& font = f == 0 ? fd::kTriplex : fd::kSmall;
      for (int s = 1; s <= 10; ++s) {
        const Scale scale = make_scale(font, s);
        const std::int64_t g = std::gcd(scale.num, scale.den);
        const int phases = static_cast<int>(scale.den / g);
        t[f][s - 1] = {scale, phases, scale.num / g, scale.px(font.cap_height),
                       ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(phases) - 1) /
                           static_cast<std::uint64_t>(phases)};
      }
    }
    return t;
  }();
  return table[&font == &fd::kTriplex ? 0 : 1][clamp_size(size) - 1];
}

const Scale& stroke_scale(const fd::StrokeFont& font, int size) {
  return stroke_size(font, size).scale;
}

// Decodes one UTF-8 character whose lead byte, at or above 0x80, was just
// read from text before i, and advances i past it. A malformed sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut
// short) yields one kReplacement for its longest valid prefix, or for its
// first byte.
char32_t next_wide_char(std::string_view text, std::size_t& i, unsigned lead) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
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

// Decodes one UTF-8 character from text at i and advances i; ASCII, nearly
// all that charts show, without a call.
[[gnu::always_inline]] inline char32_t next_char(std::string_view text, std::size_t& i) {
  const unsigned lead = static_cast<unsigned char>(text[i++]);
  return lead < 0x80 ? lead : next_wide_char(text, i, lead);
}

int find_console_glyph(char32_t code) {
  const fd::CodeGlyph* begin = fd::kConsoleMap;
  const fd::CodeGlyph* end = fd::kConsoleMap + fd::kConsoleMapSize;
  const fd::CodeGlyph* it = std::lower_bound(
      begin, end, code, [](const fd::CodeGlyph& e, char32_t v) { return e.code < v; });
  return it != end && it->code == code ? it->glyph : -1;
}

int console_glyph(char32_t code) {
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

// One console glyph's ink with its cell's top-left at (x, top): each run of
// set bits in a row becomes a span on each of the row's `size` pixel rows.
void bitmap_glyph(Framebuffer& frame, std::uint8_t colour, int size, int x, int top, int glyph) {
  for (int row = 0; row < fd::kConsoleCell; ++row) {
    unsigned bits = fd::kConsoleBitmap[glyph][row];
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

// The glyph's strokes with its left bound at pixel column `left` plus
// `origin` font units, on base line `base`.
void glyph_strokes(Framebuffer& frame, std::uint8_t colour, const fd::StrokeFont& font,
                   const fd::StrokeGlyph& glyph, const Scale& scale, int left, std::int64_t origin,
                   int base) {
  const fd::StrokeVertex* v = font.vertices + glyph.first;
  bool down = false;
  Point last{};
  for (int k = 0; k < glyph.count; ++k) {
    if (v[k].x == fd::kPenUp) {
      down = false;
      continue;
    }
    const Point p{left + scale.px(origin + v[k].x), base + scale.px(v[k].y)};
    if (down) draw_line(frame, last.x, last.y, p.x, p.y, colour);
    last = p;
    down = true;
  }
}

// A glyph's pixels, made once by drawing it and then copied: the strokes of
// a triplex letter overlap, and walking them pixel by pixel was most of the
// time of drawing a chart; a console glyph is a handful of short spans.
struct GlyphMask {
  int left = 0;  // column 0's offset from where the glyph is placed
  int top = 0;   // row 0's offset from the base line (stroked) or cell top
  int width = 0;
  int height = 0;
  int stride = 0;                  // bytes a row, a multiple of 16
  std::vector<std::uint8_t> bits;  // 0xFF ink, 0 not
};

// Draws `draw(scratch, dx, dy)` into a scratch frame whose pixel (0, 0) is
// (left, top) and keeps its ink as a mask.
template <class Draw>
GlyphMask make_mask(int left, int top, int width, int height, Draw draw) {
  GlyphMask mask;
  if (width <= 0 || height <= 0) return mask;
  mask.left = left;
  mask.top = top;
  mask.width = width;
  mask.height = height;
  mask.stride = (width + 15) & ~15;
  Framebuffer scratch(mask.stride, height);
  draw(scratch, -left, -top);
  mask.bits = scratch.pixels();
  for (std::uint8_t& b : mask.bits) b = b != 0 ? 0xFF : 0;
  return mask;
}

// Trimmed to the rows that have ink; the whole cell wide, so that a row is
// one block and neighbouring glyphs' blocks never overlap.
GlyphMask bitmap_mask(int glyph, int size) {
  int first = fd::kConsoleCell, last = -1;
  for (int row = 0; row < fd::kConsoleCell; ++row) {
    if (fd::kConsoleBitmap[glyph][row] == 0) continue;
    first = std::min(first, row);
    last = row;
  }
  if (last < 0) return {};
  return make_mask(
      0, first * size, fd::kConsoleCell * size, (last - first + 1) * size,
      [&](Framebuffer& f, int dx, int dy) { bitmap_glyph(f, 1, size, dx, dy, glyph); });
}

// Where a stroked glyph's pixels fall depends on its origin only through
// the origin's phase: with the scale reduced to N/D pixels a unit, an origin
// of q·D + r units puts every vertex exactly q·N pixels right of where
// origin r puts it (vertex x and origins are never negative, so the
// rounding agrees). One mask per glyph and phase r is therefore exact.
GlyphMask stroke_mask(const fd::StrokeFont& font, const fd::StrokeGlyph& glyph, const Scale& scale,
                      int phase) {
  const fd::StrokeVertex* v = font.vertices + glyph.first;
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (int k = 0; k < glyph.count; ++k) {
    if (v[k].x == fd::kPenUp) continue;
    const int x = scale.px(std::int64_t{phase} + v[k].x), y = scale.px(v[k].y);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  if (x0 > x1) return {};  // no ink (a space)
  return make_mask(x0, y0, x1 - x0 + 1, y1 - y0 + 1, [&](Framebuffer& f, int dx, int dy) {
    glyph_strokes(f, 1, font, glyph, scale, dx, phase, dy);
  });
}

constexpr std::size_t kCacheBudget = std::size_t{1} << 20;  // bytes of masks

class MaskCache {
 public:
  // One slot per glyph (of `glyphs`) and phase of font 0..2 at size
  // 1..10, each null until that mask is made; null itself when the cache is
  // off. The slots stay where they are until the cache is switched, so a
  // text looks its glyphs up through a pointer held in a register.
  const GlyphMask** slots(int font, int size, int glyphs, int phases) {
    if (!enabled_) return nullptr;
    std::vector<const GlyphMask*>& slots = slots_[font][size - 1];
    if (slots.empty()) slots.assign(static_cast<std::size_t>(glyphs) * phases, nullptr);
    return slots.data();
  }

  // Keeps a newly made mask and returns it, or null when the cache is full.
  const GlyphMask* keep(GlyphMask mask) {
    const std::size_t cost = mask.bits.size() + sizeof mask;
    if (bytes_ + cost > kCacheBudget) return nullptr;
    bytes_ += cost;
    return &masks_.emplace_back(std::move(mask));
  }

  void set_enabled(bool on) {
    enabled_ = on;
    for (auto& font : slots_)
      for (auto& size : font) size.clear();
    masks_.clear();
    bytes_ = 0;
  }

 private:
  bool enabled_ = true;
  std::vector<const GlyphMask*> slots_[3][10];  // [font][size - 1][glyph · phases + phase]
  std::deque<GlyphMask> masks_;                 // never moved once kept
  std::size_t bytes_ = 0;
};

// The mask in *slot, made by `make()` if it is not yet; null when there is
// no cache or it is full.
template <class Make>
const GlyphMask* find_mask(MaskCache& cache, const GlyphMask** slot, Make make) {
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr) *slot = cache.keep(make());
  return *slot;
}

MaskCache& mask_cache() {
  static MaskCache cache;
  return cache;
}

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// Ink where the mask is set: d's bytes, with the colour where m is 0xFF.
template <class Block>
Block blend(const std::uint8_t* d, const std::uint8_t* m, Block ink) {
  Block dv, mv;
  std::memcpy(&dv, d, sizeof dv);
  std::memcpy(&mv, m, sizeof mv);
  return (dv & ~mv) | (ink & mv);
}

// n bytes of a row, in blocks of the widest size that fits and one last
// block that ends at n, overlapping the one before it. That last block is
// read before anything is written, so no load waits on an overlapping
// store, and blending twice changes nothing.
template <class Block>
void blend_row(std::uint8_t* d, const std::uint8_t* m, int n, Block ink) {
  constexpr int w = sizeof(Block);
  const Block last = blend(d + n - w, m + n - w, ink);
  for (int k = 0; k + w < n; k += w) {
    const Block v = blend(d + k, m + k, ink);
    std::memcpy(d + k, &v, w);
  }
  std::memcpy(d + n - w, &last, w);
}

// The mask's ink in the colour with column 0 at x and row 0 at y, clipped.
[[gnu::always_inline]] inline void blit(Framebuffer& frame, std::uint8_t colour,
                                        const GlyphMask& mask, int x, int y) {
  const int c0 = std::max(0, -x), c1 = std::min(mask.width, frame.width() - x);
  const int r0 = std::max(0, -y), r1 = std::min(mask.height, frame.height() - y);
  if (c0 >= c1) return;
  if (r0 >= r1) return;
  colour &= 15;
  const int visible = c1 - c0;
  // Pointers and strides in locals: a store through a byte pointer may
  // alias anything, so fields read from memory would be read again after
  // every row's writes.
  const std::size_t mask_stride = static_cast<std::size_t>(mask.stride);
  const std::size_t frame_stride = static_cast<std::size_t>(frame.width());
  const std::uint8_t* m = mask.bits.data() + static_cast<std::size_t>(r0) * mask_stride + c0;
  std::uint8_t* d = frame.row(y + r0) + x + c0;
  const std::uint8_t* const end = m + static_cast<std::size_t>(r1 - r0) * mask_stride;
  // A narrow glyph is blended as one whole block a row where the frame row
  // and the mask row have room for it: the mask is 0 past the glyph's
  // width, so the extra bytes keep their pixels, and a row takes one load,
  // one blend and one store rather than two overlapping blocks or a loop.
  const int room = std::min(frame.width() - (x + c0), mask.stride - c0);
  const int n = visible <= 8 && room >= 8 ? 8 : visible <= 16 && room >= 16 ? 16 : visible;
  if (n >= 16) {
    for (const Bytes16 ink = Bytes16{} + colour; m != end; m += mask_stride, d += frame_stride)
      blend_row(d, m, n, ink);
  } else if (n >= 8) {
    for (const std::uint64_t ink = std::uint64_t{0x0101010101010101u} * colour; m != end;
         m += mask_stride, d += frame_stride)
      blend_row(d, m, n, ink);
  } else if (n >= 4) {
    for (const std::uint32_t ink = std::uint32_t{0x01010101u} * colour; m != end;
         m += mask_stride, d += frame_stride)
      blend_row(d, m, n, ink);
  } else {
    for (; m != end; m += mask_stride, d += frame_stride)
      for (int k = 0; k < n; ++k)
        d[k] = static_cast<std::uint8_t>((d[k] & ~m[k]) | (colour & m[k]));
  }
}

// Both return how far the text reaches (characters here, font units for
// strokes) when they walked all of it, and -1 when they stopped early.
std::int64_t draw_bitmap(Framebuffer& frame, std::uint8_t colour, int size, int x, int top,
                         std::string_view text) {
  const int cell = fd::kConsoleCell * size;
  if (top >= frame.height() || top + cell <= 0) return -1;
  std::lock_guard lock(cache_mutex());
  MaskCache& cache = mask_cache();
  const GlyphMask** slots = cache.slots(0, size, fd::kConsoleGlyphCount, 1);
  std::int64_t chars = 0;
  for (std::size_t i = 0; i < text.size(); x += cell, ++chars) {
    const int glyph = console_glyph(next_char(text, i));
    if (x >= frame.width()) return -1;
    if (x + cell <= 0) continue;
    const GlyphMask* mask = find_mask(cache, slots == nullptr ? nullptr : slots + glyph,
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
  const GlyphMask** slots = cache.slots(f, s, font.glyph_count, phases);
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
    const GlyphMask* mask = find_mask(
        cache,
        slots == nullptr ? nullptr : slots + static_cast<std::ptrdiff_t>(index) * phases + at,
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
  if (const fd::StrokeFont* f = stroke_font(font)) {
    return stroke_scale(*f, size).px(stroke_units(*f, text));
  }
  return to_int(std::int64_t{fd::kConsoleCell} * clamp_size(size) * count_chars(text));
}

Point draw_text(Framebuffer& frame, std::uint8_t colour, int font, int size, int x, int top,
                std::string_view text) {
  const int base = add(top, text_height(font, size));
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

void set_glyph_cache(bool enabled) {
  std::lock_guard lock(cache_mutex());
  mask_cache().set_enabled(enabled);
}

}  // namespace graphics
