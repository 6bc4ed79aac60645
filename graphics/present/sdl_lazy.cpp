// The SDL2 (and one libX11) calls the window makes, loaded on first use
// instead of at start. Loading libSDL2 pulls in some fifty libraries (X11,
// Wayland, audio, D-Bus) and costs about 6 ms and 5 MiB before main even
// runs; a headless run (--no-window) never opens a window, so it should not
// pay for one. Each function here resolves its namesake in libSDL2 once and
// forwards to it; libX11 is already loaded by then, as SDL's X11 driver
// runs on it.
// If the library cannot be loaded, SDL_InitSubSystem fails and SDL_GetError
// says why, so the window reports it like any other failure to open.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <string>

namespace {

void* handle = nullptr;
bool tried = false;
std::string load_error;

// The library, loaded on the first call that needs it; nullptr (and
// load_error says why) if it cannot be.
void* library() {
  if (!tried) {
    tried = true;
    handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      load_error = std::string("cannot load libSDL2: ") + (why ? why : "unknown reason");
    }
  }
  return handle;
}

// Asking whether SDL is running, or telling it to stop, needs no library.
bool loaded() { return handle != nullptr; }

template <class Fn>
Fn* resolve(const char* name) {
  void* lib = library();
  return lib != nullptr ? reinterpret_cast<Fn*>(dlsym(lib, name)) : nullptr;
}

}  // namespace

// Forwards a call that returns a value, or `fallback` without the library.
#define SDL_LAZY(name, fallback, ...)                       \
  static auto* const real = resolve<decltype(name)>(#name); \
  return real != nullptr ? real(__VA_ARGS__) : fallback

// Forwards a call without a result; nothing to do without the library.
#define SDL_LAZY_VOID(name, ...)                            \
  static auto* const real = resolve<decltype(name)>(#name); \
  if (real != nullptr) real(__VA_ARGS__)

extern "C" {

int SDL_InitSubSystem(Uint32 flags) { SDL_LAZY(SDL_InitSubSystem, -1, flags); }

const char* SDL_GetError(void) {
  if (library() == nullptr) return load_error.c_str();
  SDL_LAZY(SDL_GetError, "", );
}

Uint32 SDL_WasInit(Uint32 flags) {
  if (!loaded()) return 0;
  SDL_LAZY(SDL_WasInit, 0, flags);
}

void SDL_Quit(void) {
  if (!loaded()) return;
  SDL_LAZY_VOID(SDL_Quit, );
}

void SDL_QuitSubSystem(Uint32 flags) {
  if (!loaded()) return;
  SDL_LAZY_VOID(SDL_QuitSubSystem, flags);
}

SDL_bool SDL_SetHint(const char* name, const char* value) {
  SDL_LAZY(SDL_SetHint, SDL_FALSE, name, value);
}

const char* SDL_GetCurrentVideoDriver(void) { SDL_LAZY(SDL_GetCurrentVideoDriver, nullptr, ); }

int SDL_GetDisplayUsableBounds(int display, SDL_Rect* rect) {
  SDL_LAZY(SDL_GetDisplayUsableBounds, -1, display, rect);
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  SDL_LAZY(SDL_CreateWindow, nullptr, title, x, y, w, h, flags);
}

void SDL_DestroyWindow(SDL_Window* window) { SDL_LAZY_VOID(SDL_DestroyWindow, window); }

void SDL_SetWindowMinimumSize(SDL_Window* window, int w, int h) {
  SDL_LAZY_VOID(SDL_SetWindowMinimumSize, window, w, h);
}

void SDL_RaiseWindow(SDL_Window* window) { SDL_LAZY_VOID(SDL_RaiseWindow, window); }

SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  SDL_LAZY(SDL_GetWindowSurface, nullptr, window);
}

int SDL_UpdateWindowSurface(SDL_Window* window) { SDL_LAZY(SDL_UpdateWindowSurface, -1, window); }

SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_LAZY(SDL_GetWindowWMInfo, SDL_FALSE, window, info);
}

void SDL_StartTextInput(void) { SDL_LAZY_VOID(SDL_StartTextInput, ); }

SDL_Surface* SDL_CreateRGBSurfaceWithFormat(Uint32 flags, int width, int height, int depth,
                                            Uint32 format) {
  SDL_LAZY(SDL_CreateRGBSurfaceWithFormat, nullptr, flags, width, height, depth, format);
}

SDL_Surface* SDL_ConvertSurface(SDL_Surface* src, const SDL_PixelFormat* format, Uint32 flags) {
  SDL_LAZY(SDL_ConvertSurface, nullptr, src, format, flags);
}

void SDL_FreeSurface(SDL_Surface* surface) { SDL_LAZY_VOID(SDL_FreeSurface, surface); }

int SDL_SetPaletteColors(SDL_Palette* palette, const SDL_Color* colours, int first, int count) {
  SDL_LAZY(SDL_SetPaletteColors, -1, palette, colours, first, count);
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) {
  SDL_LAZY(SDL_MapRGB, 0, format, r, g, b);
}

int SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect, Uint32 colour) {
  SDL_LAZY(SDL_FillRect, -1, dst, rect, colour);
}

int SDL_UpperBlitScaled(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst,
                        SDL_Rect* dstrect) {
  SDL_LAZY(SDL_UpperBlitScaled, -1, src, srcrect, dst, dstrect);
}

int SDL_PollEvent(SDL_Event* event) { SDL_LAZY(SDL_PollEvent, 0, event); }

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  SDL_LAZY(SDL_WaitEventTimeout, 0, event, timeout);
}

// Called only once SDL runs on X11, so libX11 is loaded and this only finds it.
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
  static void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  static auto* const real =
      x11 != nullptr
          ? reinterpret_cast<decltype(XSetIOErrorHandler)*>(dlsym(x11, "XSetIOErrorHandler"))
          : nullptr;
  return real != nullptr ? real(handler) : nullptr;
}

}  // extern "C"
