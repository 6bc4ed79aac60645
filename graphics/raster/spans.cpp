// Fill patterns and the public span writers: the one place a pattern
// number becomes pixels.
#include "graphics/raster/spans.h"

#include <array>
#include <cstdint>

#include "graphics/raster/raster.h"

namespace graphics {
namespace {

// Patterns 2..7, a byte a row, bit 7 leftmost. Ours, chosen to tell bars
// apart at a glance: lines, slashes both ways, and a crossing of the thin ones.
constexpr std::array<std::array<std::uint8_t, 8>, 6> kPatterns = {{
    {0b11111111, 0, 0, 0, 0b11111111, 0, 0, 0},       // 2 horizontal lines
    {0b00000001, 0b00000010, 0b00000100, 0b00001000,  // 3 thin /
     0b00010000, 0b00100000, 0b01000000, 0b10000000},
    {0b00000111, 0b00001110, 0b00011100, 0b00111000,  // 4 thick /
     0b01110000, 0b11100000, 0b11000001, 0b10000011},
    {0b11100000, 0b01110000, 0b00111000, 0b00011100,  // 5 thick backslash
     0b00001110, 0b00000111, 0b10000011, 0b11000001},
    {0b10000000, 0b01000000, 0b00100000, 0b00010000,  // 6 thin backslash
     0b00001000, 0b00000100, 0b00000010, 0b00000001},
    {0b10000001, 0b01000010, 0b00100100, 0b00011000,  // 7 light cross-hatch
     0b00011000, 0b00100100, 0b01000010, 0b10000001},
}};

}  // namespace

using namespace raster_detail;

std::uint8_t pattern_row(int pattern, int y) {
  if (pattern == 0) return 0;
  if (pattern >= 2 && pattern <= 7) return kPatterns[pattern - 2][y & 7];
  return 0xFF;
}

void draw_span(Framebuffer& frame, int y, int x0, int x1, std::uint8_t colour) {
  clipped_span(frame, y, x0, x1, colour);
}

void fill_span(Framebuffer& frame, int y, int x0, int x1, const Fill& fill) {
  clipped_span(frame, y, x0, x1, Paint(fill));
}

}  // namespace graphics
