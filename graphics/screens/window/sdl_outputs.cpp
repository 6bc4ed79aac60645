#include "graphics/screens/window/sdl_outputs.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <string>

#include "graphics/screens/window/paint.h"
#include "graphics/screens/window/ximage.h"

#if defined(__SANITIZE_ADDRESS__)
namespace {
// The OpenGL driver that SDL's renderer loads keeps memory in its globals
// and is unloaded at the renderer's end, which leaves that memory unnamed
// and unreachable for the leak check at exit. Kept loaded, it stays
// reachable, as it is in a run without the check.
void keep_libraries_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
}  // namespace
#define KEEP_LIBRARIES_LOADED() keep_libraries_loaded()
#else
#define KEEP_LIBRARIES_LOADED() static_assert(true)
#endif

namespace graphics {
namespace {

// SDL's window surface, in the screen's own pixel format (SDL makes a new
// one, the window's size, after a resize).
class SurfaceOutput final : public WindowOutput {
 public:
  explicit SurfaceOutput(SDL_Window* window) : window_(window) {}

  void paint(const Framebuffer& frame, int, int) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const SDL_PixelFormat* format = surface->format;
    PixelTarget target;
    target.pixels = static_cast<std::uint8_t*>(surface->pixels);
    target.width = surface->w;
    target.height = surface->h;
    target.pitch = surface->pitch;
    target.bytes_per_pixel = format->BytesPerPixel;
    target.colours = true_colours(format->Rmask, format->Gmask, format->Bmask, format->Amask);
    paint_frame(frame, target);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
  }

 private:
  SDL_Window* window_;
};

// A renderer's streaming texture the size of its drawable in pixels, so
// that the renderer copies it one to one and every pixel is paint_frame's.
class TextureOutput final : public WindowOutput {
 public:
  explicit TextureOutput(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureOutput() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }
  TextureOutput(const TextureOutput&) = delete;
  TextureOutput& operator=(const TextureOutput&) = delete;

  void paint(const Framebuffer& frame, int, int) override {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
    if (texture_ != nullptr && (width_ != w || height_ != h)) {
      SDL_DestroyTexture(texture_);
      texture_ = nullptr;
    }
    if (texture_ == nullptr && w > 0 && h > 0) {
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      width_ = w;
      height_ = h;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ != nullptr && SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      PixelTarget target;
      // The locked pixels are the texture's, of the size it was made at.
      target.pixels = static_cast<std::uint8_t*>(pixels);
      target.width = width_;
      target.height = height_;
      target.pitch = pitch;
      target.bytes_per_pixel = 4;
      target.colours = true_colours(0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
      paint_frame(frame, target);
      SDL_UnlockTexture(texture_);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<WindowOutput> open_sdl_output(SDL_Window* window, std::string& reason) {
  // A palette surface (8-bit PseudoColor) is SDL's in name only: SDL never
  // puts its palette into the X colormap, so every colour would show as
  // whatever the cells hold.
  if (SDL_Surface* surface = SDL_GetWindowSurface(window);
      surface != nullptr && surface->format->palette == nullptr) {
    return std::make_unique<SurfaceOutput>(window);
  } else if (surface != nullptr) {
    reason = "SDL cannot set the colours of an 8-bit window";
  } else {
    reason = SDL_GetError();
  }
  // Accelerated only: SDL's software renderer draws into the very window
  // surface that was just refused.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  KEEP_LIBRARIES_LOADED();
  if (renderer != nullptr) {
    reason.clear();
    return std::make_unique<TextureOutput>(renderer);
  }
  reason += std::string("; no renderer: ") + SDL_GetError();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  std::string why;
  std::unique_ptr<XImageOutput> ximage =
      XImageOutput::open(info.info.x11.display, info.info.x11.window, why);
  if (ximage == nullptr) {
    reason += "; " + why;
    return nullptr;
  }
  reason.clear();
  return ximage;
}

}  // namespace graphics
