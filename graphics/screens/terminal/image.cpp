// Sizes, resampling and an image's place in the text area; sixel.cpp,
// kitty.cpp and cellchart.cpp hold the encoders.
#include "graphics/screens/terminal/image.h"

#include <algorithm>
#include <cstring>

namespace graphics {
namespace {

// Cell size taken when the terminal tells no pixels.
constexpr int kGuessCellW = 10;
constexpr int kGuessCellH = 20;

}  // namespace

PixelSize fit_whole(PixelSize frame, PixelSize area) {
  const int scale = std::min(area.w / frame.w, area.h / frame.h);
  if (scale >= 1) return {frame.w * scale, frame.h * scale};
  // Shrunk: the narrower side of the area decides.
  PixelSize s;
  if (static_cast<long>(area.w) * frame.h <= static_cast<long>(area.h) * frame.w) {
    s = {area.w, static_cast<int>(static_cast<long>(area.w) * frame.h / frame.w)};
  } else {
    s = {static_cast<int>(static_cast<long>(area.h) * frame.w / frame.h), area.h};
  }
  return {std::max(1, s.w), std::max(1, s.h)};
}

Framebuffer resample(const Framebuffer& frame, int w, int h) {
  Framebuffer out(w, h);
  std::vector<int> from_x(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    from_x[static_cast<std::size_t>(x)] =
        static_cast<int>(static_cast<long>(x) * frame.width() / w);
  }
  int previous = -1;
  for (int y = 0; y < h; ++y) {
    const int sy = static_cast<int>(static_cast<long>(y) * frame.height() / h);
    std::uint8_t* row = out.row(y);
    if (sy == previous) {
      std::memcpy(row, out.row(y - 1), static_cast<std::size_t>(w));
      continue;
    }
    const std::uint8_t* in = frame.row(sy);
    for (int x = 0; x < w; ++x) row[x] = in[from_x[static_cast<std::size_t>(x)]];
    previous = sy;
  }
  return out;
}

PlacedImage place_image(const Framebuffer& frame, int cols, int rows, PixelSize cell,
                        PixelSize most) {
  if (cell.w <= 0) cell = {kGuessCellW, kGuessCellH};
  const PixelSize size{frame.width(), frame.height()};
  PixelSize room{std::min(cols * cell.w, kMostScale * size.w),
                 std::min(rows * cell.h, kMostScale * size.h)};
  if (most.w > 0 && most.h > 0) room = {std::min(room.w, most.w), std::min(room.h, most.h)};
  const PixelSize fit = fit_whole(size, room);
  const int used_cols = (fit.w + cell.w - 1) / cell.w;
  const int used_rows = (fit.h + cell.h - 1) / cell.h;
  return {move_to(1 + std::max(0, rows - used_rows) / 2, 1 + std::max(0, cols - used_cols) / 2),
          fit == size ? frame : resample(frame, fit.w, fit.h)};
}

std::string move_to(int row, int col) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

int ansi_colour(int index) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[index & 7] + (index & 8);
}

PixelSize fit_cells(PixelSize frame, int cols, int rows, int cell_w, int cell_h) {
  if (cell_w <= 0 || cell_h <= 0) {
    cell_w = 1;
    cell_h = 2;
  }
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // Work in the screen's pixels, where the frame keeps its shape, then
  // count the half cells that covers.
  const long area_w = static_cast<long>(cols) * cell_w;
  const long area_h = static_cast<long>(rows) * cell_h;
  long w, h;
  if (area_w * frame.h <= area_h * frame.w) {
    w = area_w;
    h = area_w * frame.h / frame.w;
  } else {
    h = area_h;
    w = area_h * frame.w / frame.h;
  }
  const int half_cols = std::clamp(static_cast<int>((w + cell_w / 2) / cell_w), 1, cols);
  // Whole cells high: a lone top half would leave the bottom of its cell
  // in some other colour.
  const int cell_rows = std::clamp(static_cast<int>((h + cell_h / 2) / cell_h), 1, rows);
  return {half_cols, 2 * cell_rows};
}

}  // namespace graphics
