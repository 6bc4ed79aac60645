// Saving a frame as a palette PNG: 8-bit indices, the 16-colour palette.
#pragma once

#include <string>

#include "graphics/framebuffer.h"

namespace graphics {

// Writes frame to path. The file appears complete or not at all: it is
// written under a temporary name in the same folder and renamed at the end.
// On failure returns false and error names the path and the cause.
bool save_png(const Framebuffer& frame, const std::string& path, std::string& error);

}  // namespace graphics
