// A window's repaint end to end: one SDL2 window of W × H on the X screen,
// a chart-like frame painted into its surface by paint_frame and sent to
// the server, each round waited for (SDL_UpdateWindowSurface returns once
// the server has the picture). Prints, in milliseconds, the medians of the
// repaint, of one memset of the same surface, and of a memset sent the
// same way (the cheapest full repaint a window can have):
//   repaint_window WxH [ROUNDS]   ->   "<repaint> <memset> <memset + upload>"
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/median.h"
#include "graphics/screens/window/paint.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stripes of every colour with a 1-pixel grid over them: the shrunk path
// has lines to keep, the whole-scale path blocks of every colour.
graphics::Framebuffer picture() {
  graphics::Framebuffer frame;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      frame.row(y)[x] = (x % 16 == 0 || y % 16 == 0) ? 15 : static_cast<std::uint8_t>(x / 40);
    }
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  if (argc < 2 || std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
    std::fprintf(stderr, "usage: %s WxH [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 51;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("repaint", 0, 0, w, h, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return 1;
  }
  graphics::PixelTarget target;
  target.pixels = static_cast<std::uint8_t*>(surface->pixels);
  target.width = surface->w;
  target.height = surface->h;
  target.pitch = surface->pitch;
  target.bytes_per_pixel = surface->format->BytesPerPixel;
  for (int i = 0; i < graphics::kColours; ++i) {
    const graphics::Rgb& c = graphics::kPalette[i];
    target.colours[i] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
  }
  const graphics::Framebuffer frame = picture();
  const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * surface->h;
  std::vector<double> repaint, fill, floor;
  for (int i = 0; i < rounds; ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    auto t0 = Clock::now();
    graphics::paint_frame(frame, target);
    SDL_UpdateWindowSurface(window);
    auto t1 = Clock::now();
    std::memset(surface->pixels, i & 1, bytes);
    auto t2 = Clock::now();
    std::memset(surface->pixels, i & 1, bytes);
    SDL_UpdateWindowSurface(window);
    auto t3 = Clock::now();
    repaint.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    fill.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    floor.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
  }
  std::printf("%.3f %.3f %.3f\n", median(repaint), median(fill), median(floor));
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
