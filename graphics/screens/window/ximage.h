// Painting a window through plain Xlib, for the X screens SDL cannot draw
// on: on an 8-bit PseudoColor screen SDL knows no window surface format
// and has no renderer. The frame goes into an X image in the screen's own
// pixel format (16 colours allocated in the default colormap, or the
// TrueColor masks) and is put to the window whole.
#pragma once

#include <memory>
#include <string>

#include "graphics/framebuffer.h"
#include "graphics/screens/window/output.h"

namespace graphics {

class XImageOutput final : public WindowOutput {
 public:
  // display is the Display* SDL's window lives on, window its X id.
  // nullptr, with the reason, when the screen's format cannot be served.
  static std::unique_ptr<XImageOutput> open(void* display, unsigned long window,
                                            std::string& reason);
  ~XImageOutput() override;
  XImageOutput(const XImageOutput&) = delete;
  XImageOutput& operator=(const XImageOutput&) = delete;

  // Paints the frame into a window of width × height pixels.
  void paint(const Framebuffer& frame, int width, int height) override;

 private:
  struct State;
  explicit XImageOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// Whether the default screen of $DISPLAY has a pixel format the window can
// be painted in (SDL's or ours); when not, reason says which and why. Asks
// the server on a connection of its own, so call it only when SDL cannot
// tell (its display mode's format is unknown). visual_id is the default
// visual, which the window must use: SDL would pick a DirectColor one,
// whose private colormap no X image can allocate colours in and which is
// shown only once a window manager installs it.
bool x_screen_servable(std::string& reason, unsigned long& visual_id);

}  // namespace graphics
