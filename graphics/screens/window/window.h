// The window and what only it uses: the choice of display and window
// (window.cpp, opened by open_window in screens.h); SDL2's window on X11
// (sdl_window.h, on SDL's video started on one route in video.h), the
// libraries it loads when it opens (sdl_lazy.cpp), the look at the display
// before SDL is asked (display_probe.h), the ways its pixels are written
// (output.h; sdl_outputs.h: SDL's surface, a renderer's texture, a plain X
// image in ximage.h); our own window on Wayland (wayland_window.h) with
// its shared-memory buffers (shm_buffers.h), its toplevel
// (wayland_toplevel.h), its keyboard (wayland_keyboard.h, wayland_keys.h)
// and the libraries it loads when it opens (wayland_lazy.cpp); and the
// frame painted into window pixels (paint.h, a library of its own so that
// tests and benchmarks take it without the window). Nothing includes this
// header; it opens the folder.
// May use: graphics graphics/input graphics/screens
#pragma once
