// The Hershey generator's parts (jhf2cpp): reading the .jhf faces
// (read.h), our diacritics and the letters built with them (compose.h),
// and writing the table (emit.h), with the glyphs between them as glyph.h
// holds them. It decodes the letters' UTF-8 with the text code's decoder,
// compiled into the generator. Nothing includes this header; it opens the
// folder.
// May use: graphics/text
#pragma once
