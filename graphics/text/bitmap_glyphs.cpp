// The console bitmap font: glyph lookup, and a glyph drawn as spans or
// made into a mask (trimmed to the rows that have ink).
#include "graphics/text/bitmap_glyphs.h"

#include <algorithm>

#include "graphics/bit_runs.h"
#include "graphics/raster/raster.h"
#include "graphics/text/common.h"

namespace graphics::text_detail {

int find_console_glyph(char32_t code) {
  const fd::CodeGlyph* begin = fd::kConsoleMap;
  const fd::CodeGlyph* end = fd::kConsoleMap + fd::kConsoleMapSize;
  const fd::CodeGlyph* it = std::lower_bound(
      begin, end, code, [](const fd::CodeGlyph& e, char32_t v) { return e.code < v; });
  return it != end && it->code == code ? it->glyph : -1;
}

// One console glyph's ink with its cell's top-left at (x, top): each run of
// set bits in a row becomes a span on each of the row's `size` pixel rows.
void bitmap_glyph(Framebuffer& frame, std::uint8_t colour, int size, int x, int top, int glyph) {
  for (int row = 0; row < fd::kConsoleCell; ++row) {
    for_each_bit_run(fd::kConsoleBitmap[glyph][row], fd::kConsoleCell, [&](int start, int end) {
      const int x0 = x + start * size;
      const int x1 = x + end * size - 1;
      for (int k = 0; k < size; ++k) draw_span(frame, top + row * size + k, x0, x1, colour);
    });
  }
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

void bitmap_runs(int glyph, int size, std::int64_t x, int top, std::vector<PixelRun>& runs) {
  for (int row = 0; row < fd::kConsoleCell; ++row) {
    for_each_bit_run(fd::kConsoleBitmap[glyph][row], fd::kConsoleCell, [&](int start, int end) {
      runs.push_back({add(top, row * size), to_int(x + std::int64_t{start} * size),
                      to_int(x + std::int64_t{end} * size - 1), size});
    });
  }
}

}  // namespace graphics::text_detail
