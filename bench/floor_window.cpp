// The floor of a windowed start-up: an SDL2 window that shows one 640 × 480
// frame of the 16-colour screen, scaled to the window, and then waits until
// it is closed (or gets SIGTERM, which SDL turns into a quit event). The
// frame is solid blue so that an observer can tell it from an empty window.
//
//   floor_window surface [WxH]   8-bit palette surface converted to the
//                                window's format, scaled blit to the window
//                                surface, framebuffer acceleration off
//   floor_window renderer [WxH]  accelerated renderer, streaming texture
// WxH is the window's size (default 640x480, the program's window on a small
// desktop; it doubles the frame where there is room).
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

bool show_surface(SDL_Window* window) {
  SDL_Surface* frame =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
  if (!frame) return false;
  SDL_Color blue{0, 0, 170, 255};
  SDL_SetPaletteColors(frame->format->palette, &blue, 1, 1);
  for (int y = 0; y < kHeight; ++y)
    std::memset(static_cast<Uint8*>(frame->pixels) + y * frame->pitch, 1, kWidth);
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target) return false;
  // A scaled blit needs both surfaces in one format: the palette frame is
  // converted to the window's first.
  SDL_Surface* converted = SDL_ConvertSurface(frame, target->format, 0);
  SDL_FreeSurface(frame);
  if (!converted) return false;
  bool ok = SDL_BlitScaled(converted, nullptr, target, nullptr) == 0 &&
            SDL_UpdateWindowSurface(window) == 0;
  SDL_FreeSurface(converted);
  return ok;
}

bool show_renderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return false;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!texture) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
  for (int y = 0; y < kHeight; ++y) {
    Uint8* row = static_cast<Uint8*>(pixels) + y * pitch;
    for (int x = 0; x < kWidth; ++x) {
      row[4 * x] = 0;
      row[4 * x + 1] = 0;
      row[4 * x + 2] = 170;
      row[4 * x + 3] = 255;
    }
  }
  SDL_UnlockTexture(texture);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool surface = argc > 1 && std::strcmp(argv[1], "surface") == 0;
  int window_w = kWidth, window_h = kHeight;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &window_w, &window_h) != 2) {
    std::fprintf(stderr, "usage: %s surface|renderer [WxH]\n", argv[0]);
    return 2;
  }
  if (surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        window_w, window_h, 0);
  if (!window || !(surface ? show_surface(window) : show_renderer(window))) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Event event;
  while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    // Re-show on expose, as any window must.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      if (surface) SDL_UpdateWindowSurface(window);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
