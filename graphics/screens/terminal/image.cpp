// Sizes, resampling and the kitty graphics commands; sixel.cpp and
// cellchart.cpp hold the other two encoders.
#include "graphics/screens/terminal/image.h"

#include <algorithm>
#include <cstring>

namespace graphics {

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

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const unsigned v = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kitty_png(std::span<const std::uint8_t> png) {
  constexpr std::size_t kChunk = 4096;
  const std::string data = base64(png);
  std::string out;
  out.reserve(data.size() + data.size() / kChunk * 16 + 64);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kChunk, data.size() - at);
    const bool more = at + n < data.size();
    // The first chunk carries the keys; the others only say whether more follow.
    out += at == 0 ? "\x1b_Ga=T,f=100,q=2,C=1,m=" : "\x1b_Gm=";
    out += more ? '1' : '0';
    out += ';';
    out.append(data, at, n);
    out += "\x1b\\";
    at += n;
  } while (at < data.size());
  return out;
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
