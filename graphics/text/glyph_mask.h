// A glyph's pixels as a mask, made once by drawing the glyph into a
// scratch frame, and the blit that copies a mask's ink into a frame in a
// colour, clipped. The blit is inline: the text loops call it once a glyph
// and its row loops are the hot path of drawing text. Internal to
// graphics/text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/framebuffer.h"

namespace graphics::text_detail {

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
  const std::size_t frame_stride = static_cast<std::size_t>(frame.stride());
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

}  // namespace graphics::text_detail
