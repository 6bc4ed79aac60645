// The frame as a terminal shows it: the bytes that draw it as a sixel
// image (sixel.cpp), as a kitty graphics image (kitty.cpp), or as coloured
// character cells (cellchart.h), and the sizes that fit a terminal's text
// area (image.cpp). Pure functions of the frame and the sizes; the kinds
// of picture built on them are picture.h's, writing the bytes and asking
// the terminal are terminal_screen.cpp's and query.h's.
//
// Colours are always the frame's 16 palette indices: sixel registers carry
// the palette itself, kitty gets our own PNG, and cells send each index as
// its ANSI colour.
#pragma once

#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"

namespace graphics {

struct PixelSize {
  int w = 0;
  int h = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The picture's size in an area of area.w × area.h pixels: the largest
// whole multiple of the frame that fits, or, when even the frame itself
// does not fit, the frame shrunk to fit with its shape kept. At least 1 × 1.
PixelSize fit_whole(PixelSize frame, PixelSize area);

// The frame resampled to w × h by nearest neighbour; at whole multiples
// each pixel becomes a block of equal pixels.
Framebuffer resample(const Framebuffer& frame, int w, int h);

// An image of the frame in a text area of cols × rows cells of `cell`
// pixels (0 × 0 unknown: 10 × 20 taken): pixel for pixel at the largest
// whole scale that fits, at most kMostScale and within `most` (0 × 0: no
// limit), or shrunk to fit; centred in the area.
struct PlacedImage {
  std::string move;   // the cursor to the image's top-left cell
  Framebuffer image;  // the frame at the size shown
};
PlacedImage place_image(const Framebuffer& frame, int cols, int rows, PixelSize cell,
                        PixelSize most);

// The largest scale of an image: 5120 x 3840, more than an 8K screen's
// height, so a true text area never meets it; what a lying one costs
// (memory, time, bytes) stays that of one such picture.
constexpr int kMostScale = 8;

// The cursor move to row, col (both from 1).
std::string move_to(int row, int col);

// A sixel image of the frame (DCS q ... ST) at its own size. Only the
// colours the frame uses are defined, as their palette values in per cent
// (rounded, so 255 is 100). Each band of six rows is first painted in its
// commonest colour, then the other colours on top.
std::string sixel(const Framebuffer& frame);

// Standard base64 with padding.
std::string base64(std::span<const std::uint8_t> bytes);

// Kitty graphics commands that show a PNG at the cursor without moving it
// (a=T, f=100, C=1, replies suppressed), split into chunks of 4096 base64
// bytes as the protocol asks.
std::string kitty_png(std::span<const std::uint8_t> png);

// Removes every image kitty shows (before leaving its screen).
inline constexpr const char* kKittyDeleteAll = "\x1b_Ga=d\x1b\\";

// The number of half-block "pixels" (cols × 2·rows) a frame takes in a
// text area of cols × rows cells whose cells are cell_w × cell_h pixels,
// keeping the frame's shape on the screen. With an unknown cell size
// (0), cells are taken to be twice as high as wide.
PixelSize fit_cells(PixelSize frame, int cols, int rows, int cell_w, int cell_h);

// The first source index of each of n parts of `length`, and one past the
// last part; every part holds at least one index. How the cells divide the
// frame among them.
std::vector<int> cell_bounds(int length, int n);

// The ANSI colour number (0..7, +8 for the bright ones) of a palette index:
// the palette is in the PC's order (blue = 1), ANSI in its own (red = 1).
int ansi_colour(int index);

// Appends n in decimal, as escape sequences want their numbers.
inline void put_number(std::string& out, int n) {
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace graphics
