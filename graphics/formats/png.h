// Saving a frame as a palette PNG: 8-bit indices, the 16-colour palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/formats/format.h"
#include "graphics/framebuffer.h"

namespace graphics {

// Writes frame to path. The file appears complete or not at all: it is
// written under a temporary name in the same folder and renamed at the end.
// On failure returns false and error names the path and the cause.
bool save_png(const Framebuffer& frame, const std::string& path, std::string& error);

// The same PNG as bytes in memory (what the kitty graphics protocol
// carries); empty when memory ran out.
std::vector<std::uint8_t> png_bytes(const Framebuffer& frame);

// The row of the format table (format.h): "png", drawn from the pixels.
const SaveFormat& png_format();

}  // namespace graphics
