// The one place where a frame becomes window pixels: the indexed frame
// placed in a pixel buffer of any size and format, black around it. Pure
// (no SDL, no X), so that any buffer size can be tested directly.
//
// At least the frame's size: the largest whole-number scale, each frame
// pixel a scale × scale block. Smaller in either direction: the whole
// frame shrunk to fit, aspect kept; each window pixel takes, of the frame
// pixels under it, the colour that stands out most from black (see
// kInkOrder), so 1-pixel lines and 8 × 8 text survive where picking one
// frame pixel would drop every second one. Always centred.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/framebuffer.h"

namespace graphics {

// A pixel buffer: height rows of width pixels, pitch bytes apart, each
// pixel bytes_per_pixel (1 to 4) bytes in the host's byte order (as SDL
// surfaces and X images of the host's order keep them). colours holds the
// buffer's pixel value of each palette entry; entry 0 (black) fills the
// border. Nothing outside rows 0..height-1, bytes 0..width*bpp-1 of each
// row is ever written.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t pitch = 0;
  int bytes_per_pixel = 4;
  std::array<std::uint32_t, kColours> colours{};
};

// Where the frame lands in a target of that size: top-left and size, all
// inside the target; size 0 × 0 when the target has no pixels.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  int scale = 0;  // the whole-number scale, or 0 when shrunk
  friend bool operator==(const Placement&, const Placement&) = default;
};
Placement place_frame(int frame_width, int frame_height, int target_width, int target_height);

// Paints the whole target: the frame where place_frame puts it, black
// around it. A target with no pixels, a null buffer, a bytes_per_pixel
// outside 1..4 or a pitch shorter than a row is left alone.
void paint_frame(const Framebuffer& frame, const PixelTarget& target);

// The buffer pixel of each palette entry for a TrueColor pixel format:
// each 8-bit channel rounded to its mask's width (5, 6, 8 or 10 bits) and
// shifted into place, the alpha mask all ones (opaque). Every TrueColor
// output uses this one mapping: SDL's surface formats, the texture and
// X visuals.
std::array<std::uint32_t, kColours> true_colours(std::uint32_t red_mask, std::uint32_t green_mask,
                                                 std::uint32_t blue_mask,
                                                 std::uint32_t alpha_mask = 0);

// The palette from least to most visible on black: when frame pixels are
// merged into one window pixel, the one latest in this order wins. Black
// first, then by brightness (so the white and yellow of text and outlines
// win over the fills they border).
extern const std::array<std::uint8_t, kColours> kInkOrder;

}  // namespace graphics
