// How the window's pixels are written: one interface, three ways (SDL's
// window surface, a renderer's streaming texture, a plain X image), chosen
// once when the window opens. Each maps the palette to its pixel format
// once and hands its buffer to paint_frame.
#pragma once

#include "graphics/framebuffer.h"

namespace graphics {

class WindowOutput {
 public:
  virtual ~WindowOutput() = default;
  // Paints the frame over the whole drawable, width × height pixels (the
  // window's size in pixels, which on a scaled Wayland output is larger
  // than its size in the compositor's units).
  virtual void paint(const Framebuffer& frame, int width, int height) = 0;
};

}  // namespace graphics
