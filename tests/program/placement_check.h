// Test helper: whether a screenshot of the window, read back as palette
// indices, shows the frame as the window must at that size: at a whole
// scale every pixel, centred on black; shrunk, the black border and, at
// sample points, only colours of the frame pixels under each point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"

namespace harness {

// Chart data with every kind of detail to place: long 8 × 8 legend texts,
// small stroked digits on the axis, thin outlines and hatched bars.
inline const std::string kDetailedChart =
    "Fourteen chars\n7\nSupercalifragi 32767\nWWWWWWWWWWWWWW 5000\nmmmmmmmmmmmmmm 12345\n"
    "abcdefghijklmn 0\nZurich-Geneve 999\nx 1\nseventh-label 20000\n";

// The window read back as palette indices.
struct IndexedShot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> index;
  int at(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

inline int nearest_colour(int r, int g, int b) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < graphics::kColours; ++i) {
    const graphics::Rgb& p = graphics::kPalette[i];
    const long d = (r - p.r) * (r - p.r) + (g - p.g) * (g - p.g) + (b - p.b) * (b - p.b);
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// "" when the shot shows the frame as the window must at its size, else
// the first difference.
inline std::string check_placement(const IndexedShot& shot, const graphics::Framebuffer& frame) {
  const int w = shot.width, h = shot.height, fw = frame.width(), fh = frame.height();
  std::ostringstream why;
  if (w >= fw && h >= fh) {
    const int s = std::min(w / fw, h / fh), ox = (w - fw * s) / 2, oy = (h - fh * s) / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int fx = x - ox, fy = y - oy;
        const bool in = fx >= 0 && fy >= 0 && fx < fw * s && fy < fh * s;
        const int want = in ? frame.at(fx / s, fy / s) : 0;
        if (shot.at(x, y) != want) {
          why << "at scale " << s << " window pixel (" << x << ", " << y << ") is colour "
              << shot.at(x, y) << ", not " << want;
          return why.str();
        }
      }
    }
    return "";
  }
  // Shrunk: the whole frame, aspect kept, centred.
  const double k = std::min(static_cast<double>(w) / fw, static_cast<double>(h) / fh);
  const double pw = fw * k, ph = fh * k, px = (w - pw) / 2, py = (h - ph) / 2;
  const auto outside = [](double c, double lo, double len) {
    return c < lo - 1 || c > lo + len + 1;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((outside(x + 0.5, px, pw) || outside(y + 0.5, py, ph)) && shot.at(x, y) != 0) {
        why << "border pixel (" << x << ", " << y << ") is colour " << shot.at(x, y);
        return why.str();
      }
    }
  }
  int exact = 0;
  const int step = std::max(1, std::min(w, h) / 60);
  for (int y = 0; y < h; y += step) {
    for (int x = 0; x < w; x += step) {
      if (outside(x + 0.5, px + 1, pw - 2) || outside(y + 0.5, py + 1, ph - 2)) continue;
      // The frame pixels under the window pixel, one more each way for
      // rounding.
      const int x0 = std::max(0, static_cast<int>(std::floor((x - px) / k)) - 1);
      const int x1 = std::min(fw - 1, static_cast<int>(std::ceil((x + 1 - px) / k)) + 1);
      const int y0 = std::max(0, static_cast<int>(std::floor((y - py) / k)) - 1);
      const int y1 = std::min(fh - 1, static_cast<int>(std::ceil((y + 1 - py) / k)) + 1);
      std::set<int> under;
      for (int fy = y0; fy <= y1; ++fy) {
        for (int fx = x0; fx <= x1; ++fx) under.insert(frame.at(fx, fy));
      }
      if (!under.count(shot.at(x, y))) {
        why << "window pixel (" << x << ", " << y << ") is colour " << shot.at(x, y)
            << ", which no frame pixel in [" << x0 << ".." << x1 << "] x [" << y0 << ".." << y1
            << "] has";
        return why.str();
      }
      exact += under.size() == 1;
    }
  }
  if (w >= 100 && h >= 100 && exact < 100) {
    why << "only " << exact << " sample points fell on one-colour areas";
    return why.str();
  }
  return "";
}

}  // namespace harness
