// Where the framebuffer is shown and keys come from. Two kinds behind one
// interface: a desktop window (SDL2) and an off-screen stand-in for
// headless runs and tests. A screen never draws; it only presents frames.
#pragma once

#include <memory>
#include <string>

#include "graphics/framebuffer.h"

namespace graphics {

class Screen {
 public:
  virtual ~Screen() = default;
  // Presents the frame now (off-screen: nothing to do).
  virtual void show(const Framebuffer& frame) = 0;
  // Presents the frame and blocks until one key code is available; see
  // getch in graphics.h for the codes. Off-screen: returns 13 at once.
  // kScreenClosed once the user has closed the window: no key comes any more.
  virtual int wait_key(const Framebuffer& frame) = 0;
};

constexpr int kScreenClosed = -1;

std::unique_ptr<Screen> open_offscreen();

// Opens the "Chart maker" window; on failure returns nullptr and says why.
std::unique_ptr<Screen> open_window(std::string& reason);

// Whether a window can be opened at all here, without showing one; when
// not, reason says why (e.g. no display).
bool window_available(std::string& reason);

}  // namespace graphics
