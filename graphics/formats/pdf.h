// Saving charts as a PDF: one page per chart, its pixels as points (640 ×
// 480 pt for a 640 × 480 screen), drawn from the same geometry as the SVG
// (vector_shapes.h). The glyphs are our fonts' ink; each text also lies
// invisibly over its ink as characters with a Unicode map, so that a
// reader can search and copy it in any script. The file is tagged: a
// Figure per chart whose alternate text is ChartPage::alt (else its
// description), in a document whose language is English, the language of
// those sentences. The title is the first page's. Streams are compressed
// with our deflate; nothing in the file depends on the clock, so a chart
// gives the same bytes every run.
#pragma once

#include <span>
#include <string>

#include "graphics/formats/format.h"

namespace graphics {

// The file for the pages, each of which must have its shapes; the page is
// the frame's size (640 × 480 without one).
// Any bytes are accepted in the texts: what is not well-formed UTF-8 is
// written as U+FFFD ('?' in the drawn text's characters, as drawn).
std::string pdf_document(std::span<const ChartPage> pages);

// The row of the format table (format.h): "pdf", drawn from the shapes,
// every page given in one file.
const SaveFormat& pdf_format();

}  // namespace graphics
