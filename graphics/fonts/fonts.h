// The glyph tables' generators, run on the build machine: psf2cpp (the
// console fonts), jhf2cpp (the Hershey faces, with our diacritics; its
// parts in jhf/) and hex2cpp (Unifont, when built in). They write the
// tables laid out as fontdata.h says; the tables are data only, and
// graphics/text/ measures and draws with them. Nothing generated is
// committed. Nothing includes this header; it opens the folder.
// May use: graphics/fonts/jhf
#pragma once
