// Saving a screen's shapes as an SVG file: the chart in vector form, in
// user units that are the frame's pixels, so that it renders like the
// frame at its own size and stays sharp at any other.
#pragma once

#include <string>
#include <string_view>

#include "graphics/displaylist.h"
#include "graphics/formats/format.h"

namespace graphics {

// The document for the shapes on a width × height screen with a black
// background. title and desc go into <title> and <desc>; every text also
// stays searchable as invisible <text> over its strokes. Any bytes are
// accepted in the texts: what is not well-formed UTF-8, or not allowed in
// XML, is written as U+FFFD.
std::string svg_document(const DisplayList& list, int width, int height, std::string_view title,
                         std::string_view desc);

// Writes svg_document to path, atomically (atomic_file.h). On failure
// returns false and error names the path and the cause.
bool save_svg(const DisplayList& list, int width, int height, std::string_view title,
              std::string_view desc, const std::string& path, std::string& error);

// The row of the format table (format.h): "svg", drawn from the shapes,
// with the page's title and description.
const SaveFormat& svg_format();

}  // namespace graphics
