// The SDL window's output, chosen once when it opens (SDL refuses a
// window surface once a renderer has the window, so the choice cannot
// change at a resize): SDL's window surface in the screen's own pixel
// format; where SDL has no surface format for the screen (10-bit channels
// at depth 30, 8-bit PseudoColor), its renderer with a streaming texture;
// where it has no renderer either, a plain X image (ximage.h).
#pragma once

#include <memory>
#include <string>

#include "graphics/screens/window/output.h"

struct SDL_Window;

namespace graphics {

// nullptr, and reason says why, when none of them can paint the window.
std::unique_ptr<WindowOutput> open_sdl_output(SDL_Window* window, std::string& reason);

}  // namespace graphics
