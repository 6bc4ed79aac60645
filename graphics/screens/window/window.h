// The SDL2 window and what only it uses: the window itself (window.cpp,
// opened by open_window in screens.h), the libraries it loads when it
// opens (sdl_lazy.cpp), the look at the display before SDL is asked
// (display_probe.h), the ways its pixels are written (output.h: SDL's
// surface, a renderer's texture, a plain X image in ximage.h) and the
// frame painted into window pixels (paint.h, a library of its own so that
// tests and benchmarks take it without the window). Nothing includes this
// header; it opens the folder.
// May use: graphics graphics/input graphics/screens
#pragma once
