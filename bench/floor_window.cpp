// The floor of a windowed start-up: an SDL2 window of the screen's size
// that shows one frame of the 16-colour screen and then waits until it is
// closed (or gets SIGTERM, which SDL turns into a quit event). The frame is
// solid blue so that an observer can tell it from an empty window.
//
//   floor_window surface   8-bit palette surface, scaled blit to the window
//                          surface, framebuffer acceleration off
//   floor_window renderer  accelerated renderer, streaming texture
// Add "quit" to leave right after the frame is shown.
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

bool show_surface(SDL_Window* window) {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8,
                                                      SDL_PIXELFORMAT_INDEX8);
  if (!frame) return false;
  SDL_Color blue{0, 0, 170, 255};
  SDL_SetPaletteColors(frame->format->palette, &blue, 1, 1);
  for (int y = 0; y < kHeight; ++y)
    std::memset(static_cast<Uint8*>(frame->pixels) + y * frame->pitch, 1, kWidth);
  SDL_Surface* target = SDL_GetWindowSurface(window);
  bool ok = target && SDL_BlitScaled(frame, nullptr, target, nullptr) == 0 &&
            SDL_UpdateWindowSurface(window) == 0;
  SDL_FreeSurface(frame);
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
  const bool quit = argc > 2 && std::strcmp(argv[2], "quit") == 0;
  if (surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        kWidth, kHeight, 0);
  if (!window || !(surface ? show_surface(window) : show_renderer(window))) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return 1;
  }
  if (!quit) {
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
      // Re-show on expose, as any window must.
      if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        if (surface) SDL_UpdateWindowSurface(window);
      }
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
