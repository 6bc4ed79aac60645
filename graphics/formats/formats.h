// The files charts are saved as: the formats as one table (format.h),
// each format in its own file with its row: PNG (png.h, with our own
// deflate in deflate/), and SVG and PDF from the display list (svg.h,
// pdf.h, drawing one geometry, vector_shapes.h); and the atomic write they
// all go through (atomic_file.h). On the drawing core
// only: the screens and the app use the formats, never the other way
// round. Nothing includes this header; it opens the folder.
// May use: graphics graphics/raster graphics/text graphics/formats/deflate
#pragma once
