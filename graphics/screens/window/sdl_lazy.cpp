// The SDL2 (and the few libX11) calls the window makes, loaded on first use
// instead of at start. Loading libSDL2 pulls in some fifty libraries (X11,
// Wayland, audio, D-Bus) and costs about 6 ms and 5 MiB before main even
// runs; a headless run (--no-window) never opens a window, so it should not
// pay for one. Each function here forwards to its namesake in libSDL2,
// which the one lazy loader (graphics/lazy_library.h) opens at the first
// call, with every symbol of the list below; libX11 is already loaded by
// then, as SDL's driver runs on it.
// If the library cannot be loaded, SDL_InitSubSystem fails and SDL_GetError
// says why, so the window reports it like any other failure to open.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "graphics/lazy_library.h"

namespace {

using graphics::lazy_symbol;
using graphics::LazyLibrary;
using graphics::LazySymbol;

// The symbol lists, as data: each name becomes a field of the functions'
// struct and a row of the loader's table.
#define SDL_SYMBOLS(X)          \
  X(SDL_InitSubSystem)          \
  X(SDL_GetError)               \
  X(SDL_WasInit)                \
  X(SDL_Quit)                   \
  X(SDL_QuitSubSystem)          \
  X(SDL_SetHint)                \
  X(SDL_SetHintWithPriority)    \
  X(SDL_HasEvents)              \
  X(SDL_GetCurrentVideoDriver)  \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_CreateWindow)           \
  X(SDL_DestroyWindow)          \
  X(SDL_SetWindowMinimumSize)   \
  X(SDL_ShowWindow)             \
  X(SDL_SetWindowTitle)         \
  X(SDL_RaiseWindow)            \
  X(SDL_GetWindowSurface)       \
  X(SDL_UpdateWindowSurface)    \
  X(SDL_GetWindowWMInfo)        \
  X(SDL_StartTextInput)         \
  X(SDL_LockSurface)            \
  X(SDL_UnlockSurface)          \
  X(SDL_MapRGB)                 \
  X(SDL_GetCurrentDisplayMode)  \
  X(SDL_GetWindowSize)          \
  X(SDL_CreateRenderer)         \
  X(SDL_DestroyRenderer)        \
  X(SDL_GetRendererOutputSize)  \
  X(SDL_CreateTexture)          \
  X(SDL_DestroyTexture)         \
  X(SDL_LockTexture)            \
  X(SDL_UnlockTexture)          \
  X(SDL_RenderClear)            \
  X(SDL_SetRenderDrawColor)     \
  X(SDL_RenderCopy)             \
  X(SDL_RenderPresent)          \
  X(SDL_PollEvent)              \
  X(SDL_EventState)             \
  X(SDL_WaitEventTimeout)

#define X11_SYMBOLS(X)           \
  X(XSetIOErrorHandler)          \
  X(XSetErrorHandler)            \
  X(XOpenDisplay)                \
  X(XCloseDisplay)               \
  X(XGetWindowAttributes)        \
  X(XListPixmapFormats)          \
  X(XFree)                       \
  X(XScreenNumberOfScreen)       \
  X(XSetWindowColormap)          \
  X(XAllocColor)                 \
  X(XFreeColors)                 \
  X(XCreateGC)                   \
  X(XFreeGC)                     \
  X(XCreateImage)                \
  X(XPutImage)                   \
  X(XFlush)                      \
  X(XMapRaised)                  \
  X(XCheckIfEvent)               \
  X(XVisualIDFromVisual)         \
  X(Xutf8TextListToTextProperty) \
  X(XSetWMName)

// A field's declaration: its name cannot be put in parentheses.
#define LAZY_FIELD(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
#define LAZY_ROW(Struct, name) lazy_symbol<&Struct::name>(#name),
#define SDL_ROW(name) LAZY_ROW(Sdl, name)
#define X11_ROW(name) LAZY_ROW(X11, name)

struct Sdl {
  SDL_SYMBOLS(LAZY_FIELD)
};
constexpr LazySymbol<Sdl> kSdlSymbols[] = {SDL_SYMBOLS(SDL_ROW)};

struct X11 {
  X11_SYMBOLS(LAZY_FIELD)
};
constexpr LazySymbol<X11> kX11Symbols[] = {X11_SYMBOLS(X11_ROW)};

// Newer than the oldest library the window runs on: each found on its own,
// so that without it the rest still serve.
struct SdlPixelSize {
  decltype(&::SDL_GetWindowSizeInPixels) get = nullptr;  // SDL 2.26's
};
constexpr LazySymbol<SdlPixelSize> kSdlPixelSize[] = {
    lazy_symbol<&SdlPixelSize::get>("SDL_GetWindowSizeInPixels")};
struct X11ExitHandler {
  decltype(&::XSetIOErrorExitHandler) set = nullptr;  // libX11 1.7's
};
constexpr LazySymbol<X11ExitHandler> kX11ExitHandler[] = {
    lazy_symbol<&X11ExitHandler::set>("XSetIOErrorExitHandler")};

constexpr const char* kSdlFile = "libSDL2-2.0.so.0";
constexpr const char* kX11File = "libX11.so.6";

LazyLibrary<Sdl>& sdl_library() {
  static LazyLibrary<Sdl> library(kSdlFile, kSdlSymbols);
  return library;
}

bool asked = false;  // whether a call has needed the library yet

// The library, loaded on the first call that needs it; nullptr (and
// sdl_library().why() says why) if it cannot be.
const Sdl* sdl() {
  asked = true;
  return sdl_library().get();
}

// Asking whether SDL is running, or telling it to stop, needs no library.
const Sdl* sdl_if_loaded() { return asked ? sdl_library().get() : nullptr; }

// The Xlib calls, made only once SDL runs on X11 (or asks about its
// screen), so libX11 is loaded by then and this only finds it.
const X11* x11() {
  static LazyLibrary<X11> library(kX11File, kX11Symbols);
  return library.get();
}

}  // namespace

// Forwards a call that returns a value, or `fallback` without the library.
#define SDL_LAZY(name, fallback, ...) \
  const Sdl* functions = sdl();       \
  return functions != nullptr ? functions->name(__VA_ARGS__) : fallback

// Forwards a call without a result; nothing to do without the library.
#define SDL_LAZY_VOID(name, ...) \
  if (const Sdl* functions = sdl()) functions->name(__VA_ARGS__)

extern "C" {

int SDL_InitSubSystem(Uint32 flags) { SDL_LAZY(SDL_InitSubSystem, -1, flags); }

const char* SDL_GetError(void) {
  if (sdl() == nullptr) {
    static std::string load_error;
    load_error = "cannot load libSDL2: " + sdl_library().why();
    return load_error.c_str();
  }
  SDL_LAZY(SDL_GetError, "", );
}

Uint32 SDL_WasInit(Uint32 flags) {
  const Sdl* functions = sdl_if_loaded();
  return functions != nullptr ? functions->SDL_WasInit(flags) : 0;
}

void SDL_Quit(void) {
  if (const Sdl* functions = sdl_if_loaded()) functions->SDL_Quit();
}

void SDL_QuitSubSystem(Uint32 flags) {
  if (const Sdl* functions = sdl_if_loaded()) functions->SDL_QuitSubSystem(flags);
}

SDL_bool SDL_SetHint(const char* name, const char* value) {
  SDL_LAZY(SDL_SetHint, SDL_FALSE, name, value);
}

SDL_bool SDL_SetHintWithPriority(const char* name, const char* value, SDL_HintPriority priority) {
  SDL_LAZY(SDL_SetHintWithPriority, SDL_FALSE, name, value, priority);
}

SDL_bool SDL_HasEvents(Uint32 first, Uint32 last) {
  SDL_LAZY(SDL_HasEvents, SDL_FALSE, first, last);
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

void SDL_ShowWindow(SDL_Window* window) { SDL_LAZY_VOID(SDL_ShowWindow, window); }

void SDL_SetWindowTitle(SDL_Window* window, const char* title) {
  SDL_LAZY_VOID(SDL_SetWindowTitle, window, title);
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

int SDL_LockSurface(SDL_Surface* surface) { SDL_LAZY(SDL_LockSurface, -1, surface); }

void SDL_UnlockSurface(SDL_Surface* surface) { SDL_LAZY_VOID(SDL_UnlockSurface, surface); }

Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) {
  SDL_LAZY(SDL_MapRGB, 0, format, r, g, b);
}

int SDL_GetCurrentDisplayMode(int display, SDL_DisplayMode* mode) {
  SDL_LAZY(SDL_GetCurrentDisplayMode, -1, display, mode);
}

void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
  SDL_LAZY_VOID(SDL_GetWindowSize, window, w, h);
}

// SDL 2.26's; an older library has only the size in the desktop's units.
void SDL_GetWindowSizeInPixels(SDL_Window* window, int* w, int* h) {
  static LazyLibrary<SdlPixelSize> library(kSdlFile, kSdlPixelSize);
  if (const SdlPixelSize* functions = library.get()) {
    functions->get(window, w, h);
  } else {
    SDL_GetWindowSize(window, w, h);
  }
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  SDL_LAZY(SDL_CreateRenderer, nullptr, window, index, flags);
}

void SDL_DestroyRenderer(SDL_Renderer* renderer) { SDL_LAZY_VOID(SDL_DestroyRenderer, renderer); }

int SDL_GetRendererOutputSize(SDL_Renderer* renderer, int* w, int* h) {
  SDL_LAZY(SDL_GetRendererOutputSize, -1, renderer, w, h);
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
  SDL_LAZY(SDL_CreateTexture, nullptr, renderer, format, access, w, h);
}

void SDL_DestroyTexture(SDL_Texture* texture) { SDL_LAZY_VOID(SDL_DestroyTexture, texture); }

int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch) {
  SDL_LAZY(SDL_LockTexture, -1, texture, rect, pixels, pitch);
}

void SDL_UnlockTexture(SDL_Texture* texture) { SDL_LAZY_VOID(SDL_UnlockTexture, texture); }

int SDL_RenderClear(SDL_Renderer* renderer) { SDL_LAZY(SDL_RenderClear, -1, renderer); }

int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  SDL_LAZY(SDL_SetRenderDrawColor, -1, renderer, r, g, b, a);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                   const SDL_Rect* dst) {
  SDL_LAZY(SDL_RenderCopy, -1, renderer, texture, src, dst);
}

void SDL_RenderPresent(SDL_Renderer* renderer) { SDL_LAZY_VOID(SDL_RenderPresent, renderer); }

int SDL_PollEvent(SDL_Event* event) { SDL_LAZY(SDL_PollEvent, 0, event); }

Uint8 SDL_EventState(Uint32 type, int state) { SDL_LAZY(SDL_EventState, 0, type, state); }

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  SDL_LAZY(SDL_WaitEventTimeout, 0, event, timeout);
}

#define X11_LAZY(name, fallback, ...) \
  const X11* functions = x11();       \
  return functions != nullptr ? functions->name(__VA_ARGS__) : fallback

XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
  X11_LAZY(XSetIOErrorHandler, nullptr, handler);
}

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
  X11_LAZY(XSetErrorHandler, nullptr, handler);
}

void XSetIOErrorExitHandler(Display* dpy, XIOErrorExitHandler handler, void* data) {
  static LazyLibrary<X11ExitHandler> library(kX11File, kX11ExitHandler);
  if (const X11ExitHandler* functions = library.get()) functions->set(dpy, handler, data);
}

Display* XOpenDisplay(const char* name) { X11_LAZY(XOpenDisplay, nullptr, name); }

int XCloseDisplay(Display* dpy) { X11_LAZY(XCloseDisplay, 0, dpy); }

Status XGetWindowAttributes(Display* dpy, Window w, XWindowAttributes* attr) {
  X11_LAZY(XGetWindowAttributes, 0, dpy, w, attr);
}

XPixmapFormatValues* XListPixmapFormats(Display* dpy, int* count) {
  *count = 0;
  X11_LAZY(XListPixmapFormats, nullptr, dpy, count);
}

int XFree(void* data) { X11_LAZY(XFree, 0, data); }

int XScreenNumberOfScreen(Screen* screen) { X11_LAZY(XScreenNumberOfScreen, 0, screen); }

int XSetWindowColormap(Display* dpy, Window w, Colormap map) {
  X11_LAZY(XSetWindowColormap, 0, dpy, w, map);
}

Status XAllocColor(Display* dpy, Colormap map, XColor* colour) {
  X11_LAZY(XAllocColor, 0, dpy, map, colour);
}

int XFreeColors(Display* dpy, Colormap map, unsigned long* pixels, int count,
                unsigned long planes) {
  X11_LAZY(XFreeColors, 0, dpy, map, pixels, count, planes);
}

GC XCreateGC(Display* dpy, Drawable d, unsigned long mask, XGCValues* values) {
  X11_LAZY(XCreateGC, nullptr, dpy, d, mask, values);
}

int XFreeGC(Display* dpy, GC gc) { X11_LAZY(XFreeGC, 0, dpy, gc); }

XImage* XCreateImage(Display* dpy, Visual* visual, unsigned depth, int format, int offset,
                     char* data, unsigned width, unsigned height, int pad, int line) {
  X11_LAZY(XCreateImage, nullptr, dpy, visual, depth, format, offset, data, width, height, pad,
           line);
}

int XPutImage(Display* dpy, Drawable d, GC gc, XImage* image, int sx, int sy, int dx, int dy,
              unsigned width, unsigned height) {
  X11_LAZY(XPutImage, 0, dpy, d, gc, image, sx, sy, dx, dy, width, height);
}

int XFlush(Display* dpy) { X11_LAZY(XFlush, 0, dpy); }

int XMapRaised(Display* dpy, Window w) { X11_LAZY(XMapRaised, 0, dpy, w); }

Bool XCheckIfEvent(Display* dpy, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                   XPointer arg) {
  X11_LAZY(XCheckIfEvent, False, dpy, event, predicate, arg);
}

VisualID XVisualIDFromVisual(Visual* visual) { X11_LAZY(XVisualIDFromVisual, 0, visual); }

int Xutf8TextListToTextProperty(Display* dpy, char** list, int count, XICCEncodingStyle style,
                                XTextProperty* property) {
  X11_LAZY(Xutf8TextListToTextProperty, XConverterNotFound, dpy, list, count, style, property);
}

void XSetWMName(Display* dpy, Window w, XTextProperty* property) {
  if (const X11* functions = x11()) functions->XSetWMName(dpy, w, property);
}

}  // extern "C"
