#include "graphics/framebuffer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "graphics/prefault.h"

namespace graphics {

namespace {
constexpr std::size_t kSlack = 4;
}  // namespace

Framebuffer::Framebuffer(int width, int height) : width_(width), height_(height) {
  assert(width > 0 && height > 0);
  const std::size_t n =
      static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height) + kSlack;
  // Zero from calloc, then populated in one call rather than a fault a page.
  data_.resize(n);
  prefault(data_.data(), n);
}

void Framebuffer::clear(std::uint8_t colour) {
  assert(colour < kColours);
  // Zero, the zero bytes between the rows too, in one pass.
  if (colour == 0) {
    std::fill(data_.begin(), data_.end(), 0);
    return;
  }
  for (int y = 0; y < height_; ++y) std::fill_n(row(y), width_, colour);
}

std::vector<std::uint8_t> Framebuffer::pixels() const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) *
                                static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y)
    std::copy_n(row(y), width_, out.begin() + static_cast<std::ptrdiff_t>(y) * width_);
  return out;
}

std::vector<std::uint8_t> to_rgba(const Framebuffer& frame) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(frame.width()) *
                                static_cast<std::size_t>(frame.height()) * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < frame.height(); ++y) {
    const std::uint8_t* in = frame.row(y);
    for (int x = 0; x < frame.width(); ++x) {
      const Rgb& c = kPalette[in[x] & 15];
      *o++ = c.r;
      *o++ = c.g;
      *o++ = c.b;
      *o++ = 255;
    }
  }
  return out;
}

}  // namespace graphics
