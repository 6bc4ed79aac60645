// Test helper: X window dumps (xwd's format) read into RGB pixels, for
// comparing what a window shows with the frame it was given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"

namespace harness {

// An RGB screenshot.
struct Shot {
  // Pixels lie row by row from the top, so (x, y) is at y * width + x.
  int width = 0, height = 0;
  std::vector<graphics::Rgb> pixels;
};

// Takes the most significant byte first, whatever the host's order. The index is unchecked, so the
// caller makes sure that at + 3 is inside b.
inline std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Scales the masked bits to 0..255 whatever the mask's width: under mask 0xF800 a field of 21
// gives 21 * 255 / 31 = 172, while an 8-bit field comes out unchanged.
inline std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // With no bit set, the shift loop below would find nothing to stop at.
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (!((mask >> shift) & 1)) {
    ++shift;
  }
  const std::uint32_t v = (pixel & mask) >> shift, top = mask >> shift;
  return static_cast<std::uint8_t>(v * 255 / top);
}

// Reads an X window dump (ZPixmap, 24 or 32 bits a pixel, TrueColor).
inline bool read_xwd(const std::filesystem::path& path, Shot& shot, std::string& why) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
  // The last header field read below ends at byte 80, so this keeps each be32 call in bounds.
  if (b.size() < 100) {
    why = "short window dump";
    return false;
  }
  const std::uint32_t header = be32(b, 0), format = be32(b, 8), width = be32(b, 16),
                      height = be32(b, 20), byte_order = be32(b, 28), bpp = be32(b, 44),
                      line = be32(b, 48), red = be32(b, 56), green = be32(b, 60),
                      blue = be32(b, 64), ncolours = be32(b, 76);
  // The pixels follow the header and a colour table of 12 bytes an entry.
  const std::size_t data = header + std::size_t{ncolours} * 12;
  if (format != 2 || (bpp != 32 && bpp != 24) || b.size() < data + std::size_t{line} * height) {
    why = "unexpected window dump: format " + std::to_string(format) + ", " + std::to_string(bpp) +
          " bits";
    return false;
  }
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(std::size_t{width} * height);
  const std::size_t step = bpp / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are line bytes apart, which may be more than width * step when they are padded.
      const unsigned char* p = &b[data + std::size_t{y} * line + x * step];
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < step; ++k) {
        // Byte order 0 means least significant first: 55 FF FF 00 becomes 0x00FFFF55.
        v |= std::uint32_t{p[k]} << (byte_order == 0 ? 8 * k : 8 * (step - 1 - k));
      }
      shot.pixels[std::size_t{y} * width + x] = {channel(v, red), channel(v, green),
                                                 channel(v, blue)};
    }
  }
  return true;
}

}  // namespace harness
