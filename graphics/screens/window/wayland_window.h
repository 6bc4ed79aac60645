// The window on a Wayland compositor, without SDL and without GL: the
// frame through shared-memory buffers (shm_buffers.h), keys through
// libxkbcommon (wayland_keyboard.h), the toplevel a plain xdg-shell one
// where the compositor draws decorations and libdecor's where it does not
// (wayland_toplevel.h). SDL 2.26 has no software
// path on Wayland: any window it makes there loads EGL and the GL driver
// (llvmpipe brings LLVM), some 100 MB for one 16-colour picture.
//
// It behaves as the SDL window does (window.cpp): it opens hidden and
// appears with the first frame; any size shows the whole chart, on a
// scaled output in the output's physical pixels (wl_surface's buffer
// scale); the wait sleeps on the connection's descriptor; the
// compositor's close is the user's (kClosed); a lost compositor ends the
// wait with kLost.
#pragma once

#include <memory>
#include <string>

#include "graphics/screens/screens.h"

namespace graphics {

// A window on the compositor WAYLAND_DISPLAY (or WAYLAND_SOCKET) names;
// nullptr, and reason says why, when it cannot be had.
std::unique_ptr<Screen> open_wayland_window(std::string& reason);

}  // namespace graphics
