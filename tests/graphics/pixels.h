// Frames as text, so that expectations read as pictures: '.' is colour 0,
// any other colour its hex digit (F = 15). Rows end with '\n'.
#pragma once

#include <initializer_list>
#include <string>

#include "graphics/framebuffer.h"

namespace graphics::testing {

inline std::string ascii(const Framebuffer& frame) {
  std::string out;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const int c = frame.at(x, y);
      out += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    out += '\n';
  }
  return out;
}

inline std::string rows(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) (out += line) += '\n';
  return out;
}

// The w × h window of `big` whose top-left is (x, y), as a frame.
inline Framebuffer window(const Framebuffer& big, int x, int y, int w, int h) {
  Framebuffer out(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.row(j)[i] = big.at(x + i, y + j);
  return out;
}

}  // namespace graphics::testing
