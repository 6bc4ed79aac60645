// The terminal screen: the charts on the terminal the program runs in
// (terminal_screen.cpp, opened by open_terminal in screens.h), what it
// asks the terminal (query.h), and its picture kinds as one table
// (picture.h, listed in picture_kinds.cpp): sixel (sixel.cpp), kitty
// graphics (kitty.cpp) and character cells (cells.cpp, over the grid of
// cellchart.h), with the sizes and resampling they share (image.h).
// Nothing includes this header; it opens the folder.
// May use: graphics graphics/text graphics/input graphics/screens graphics/formats
#pragma once
