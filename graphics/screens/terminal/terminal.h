// The terminal screen: the charts on the terminal the program runs in
// (terminal_screen.cpp, opened by open_terminal in screens.h), what it
// asks the terminal (query.h), and its picture kinds: sixel (sixel.cpp),
// kitty graphics (image.cpp) and character cells (cellchart.cpp), behind
// image.h and cellchart.h. Nothing includes this header; it opens the
// folder.
// May use: graphics graphics/text graphics/input graphics/screens graphics/formats
#pragma once
