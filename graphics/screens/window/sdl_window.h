// The window on X11 (and the other drivers SDL runs on): SDL2's, on one
// route (video.h). See sdl_window.cpp for how it behaves.
#pragma once

#include <memory>
#include <string>

#include "graphics/screens/screens.h"
#include "graphics/screens/window/video.h"

namespace graphics {

// SDL's window on the route, probe_fd the probe's connection to its
// display (or -1). nullptr, and reason says why, when it cannot be had;
// started then says whether SDL's video ran on the route (its refusal is
// then the last word, no other route is tried).
std::unique_ptr<Screen> open_sdl_window(const Route& route, int probe_fd, std::string& reason,
                                        bool& started);

}  // namespace graphics
