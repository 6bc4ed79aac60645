// A text's ink as outlines for vector writers: the same characters, glyph
// lookup, scale and placement as draw.cpp's loops, giving the points the
// strokes join (or the runs the bitmap font sets) instead of pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/fonts/fontdata.h"
#include "graphics/text/bitmap_glyphs.h"
#include "graphics/text/common.h"
#include "graphics/text/scripts.h"
#include "graphics/text/stroke_glyphs.h"
#include "graphics/text/text.h"
#include "graphics/text/utf8.h"

namespace graphics {

using namespace text_detail;

TextInk text_ink(int font, int size, int x, int top, std::string_view text) {
  TextInk ink;
  if (!plain_ascii(text)) {
    shaped_ink(font, size, x, top, text, ink);
    return ink;
  }
  const int s = clamp_size(size);
  if (const fd::StrokeFont* f = stroke_font(font)) {
    // The vertices as glyph_strokes places them, glyph by glyph.
    const Scale scale = stroke_scale(*f, s);
    const int base = add(top, text_height(font, s));
    std::int64_t pen = 0;
    for (std::size_t i = 0; i < text.size();) {
      const fd::StrokeGlyph& glyph = stroke_glyph(*f, next_char(text, i));
      const fd::StrokeVertex* v = f->vertices + glyph.first;
      std::vector<Point>* stroke = nullptr;
      for (int k = 0; k < glyph.count; ++k) {
        if (v[k].x == fd::kPenUp) {
          stroke = nullptr;
          continue;
        }
        if (stroke == nullptr) stroke = &ink.strokes.emplace_back();
        stroke->push_back({add(x, scale.px(pen + v[k].x)), add(base, scale.px(v[k].y))});
      }
      pen += glyph.advance;
    }
    return ink;
  }
  // The runs of set bits as bitmap_glyph spans them.
  std::int64_t cell_x = x;
  for (std::size_t i = 0; i < text.size(); cell_x += std::int64_t{fd::kConsoleCell} * s) {
    bitmap_runs(console_glyph(next_char(text, i)), s, cell_x, top, ink.runs);
  }
  return ink;
}

}  // namespace graphics
