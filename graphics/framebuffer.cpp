#include "graphics/framebuffer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "graphics/prefault.h"

namespace graphics {

Framebuffer::Framebuffer(int width, int height) : width_(width), height_(height) {
  assert(width > 0 && height > 0);
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Reserved, then populated, then zeroed: the zeroing writes every page.
  pixels_.reserve(n);
  prefault(pixels_.data(), n);
  pixels_.resize(n);
}

void Framebuffer::clear(std::uint8_t colour) {
  assert(colour < kColours);
  std::fill(pixels_.begin(), pixels_.end(), colour);
}

std::vector<std::uint8_t> to_rgba(const Framebuffer& frame) {
  std::vector<std::uint8_t> out(frame.pixels().size() * 4);
  std::uint8_t* o = out.data();
  for (std::uint8_t index : frame.pixels()) {
    const Rgb& c = kPalette[index & 15];
    *o++ = c.r;
    *o++ = c.g;
    *o++ = c.b;
    *o++ = 255;
  }
  return out;
}

}  // namespace graphics
