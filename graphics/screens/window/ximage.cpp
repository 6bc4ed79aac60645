#include "graphics/screens/window/ximage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "graphics/screens/window/paint.h"

namespace graphics {
namespace {

// Bits per pixel of the server's images at this depth, 0 if it has none.
int bits_per_pixel(Display* dpy, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bits;
}

bool servable_bits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

struct XImageOutput::State {
  Display* dpy = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  Colormap colormap = 0;
  std::vector<unsigned long> allocated;  // colour cells to give back
  std::array<std::uint32_t, kColours> colours{};
  std::vector<std::uint8_t> buffer;
};

std::unique_ptr<XImageOutput> XImageOutput::open(void* display, unsigned long window,
                                                 std::string& reason) {
  auto s = std::make_unique<State>();
  s->dpy = static_cast<Display*>(display);
  s->window = window;
  XWindowAttributes attr;
  if (XGetWindowAttributes(s->dpy, window, &attr) == 0) {
    reason = "cannot read the window's attributes";
    return nullptr;
  }
  s->visual = attr.visual;
  s->depth = attr.depth;
  const int bits = bits_per_pixel(s->dpy, attr.depth);
  if (!servable_bits(bits)) {
    reason = "no way to paint " + std::to_string(bits) + "-bit pixels (depth " +
             std::to_string(attr.depth) + ")";
    return nullptr;
  }
  if (s->visual->c_class == TrueColor) {
    s->colours = true_colours(static_cast<std::uint32_t>(s->visual->red_mask),
                              static_cast<std::uint32_t>(s->visual->green_mask),
                              static_cast<std::uint32_t>(s->visual->blue_mask));
  } else {
    // The default colormap is the one installed without a window manager,
    // and sharing it keeps other windows' colours while ours has focus;
    // SDL made the window a private one, which would show only when a
    // window manager installs it.
    const int screen = XScreenNumberOfScreen(attr.screen);
    s->colormap = attr.visual == DefaultVisual(s->dpy, screen) ? DefaultColormap(s->dpy, screen)
                                                               : attr.colormap;
    if (s->colormap != attr.colormap) XSetWindowColormap(s->dpy, window, s->colormap);
    for (int i = 0; i < kColours; ++i) {
      XColor c{};
      c.red = static_cast<unsigned short>(kPalette[i].r * 257);
      c.green = static_cast<unsigned short>(kPalette[i].g * 257);
      c.blue = static_cast<unsigned short>(kPalette[i].b * 257);
      c.flags = DoRed | DoGreen | DoBlue;
      if (XAllocColor(s->dpy, s->colormap, &c) == 0) {
        reason = "cannot allocate the 16 colours in the screen's colormap";
        if (!s->allocated.empty()) {
          XFreeColors(s->dpy, s->colormap, s->allocated.data(),
                      static_cast<int>(s->allocated.size()), 0);
        }
        return nullptr;
      }
      s->allocated.push_back(c.pixel);
      s->colours[i] = static_cast<std::uint32_t>(c.pixel);
    }
  }
  s->gc = XCreateGC(s->dpy, window, 0, nullptr);
  return std::unique_ptr<XImageOutput>(new XImageOutput(std::move(s)));
}

XImageOutput::XImageOutput(std::unique_ptr<State> state) : s_(std::move(state)) {}

XImageOutput::~XImageOutput() {
  if (s_->gc != nullptr) XFreeGC(s_->dpy, s_->gc);
  if (!s_->allocated.empty()) {
    XFreeColors(s_->dpy, s_->colormap, s_->allocated.data(), static_cast<int>(s_->allocated.size()),
                0);
  }
}

void XImageOutput::paint(const Framebuffer& frame, int width, int height) {
  if (width <= 0 || height <= 0) return;
  XImage* image =
      XCreateImage(s_->dpy, s_->visual, static_cast<unsigned>(s_->depth), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return;
  // Filled in the host's byte order; Xlib swaps on the way if the server's
  // differs.
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  s_->buffer.resize(static_cast<std::size_t>(image->bytes_per_line) * height);
  image->data = reinterpret_cast<char*>(s_->buffer.data());
  PixelTarget target;
  target.pixels = s_->buffer.data();
  target.width = width;
  target.height = height;
  target.pitch = image->bytes_per_line;
  target.bytes_per_pixel = image->bits_per_pixel / 8;
  target.colours = s_->colours;
  paint_frame(frame, target);
  XPutImage(s_->dpy, s_->window, s_->gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFlush(s_->dpy);
  image->data = nullptr;  // ours, not Xlib's to free
  XDestroyImage(image);
}

bool x_screen_servable(std::string& reason, unsigned long& visual_id) {
  visual_id = 0;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return true;  // SDL has it open; let the window say what fails
  const int screen = DefaultScreen(dpy);
  const int depth = DefaultDepth(dpy, screen);
  const int bits = bits_per_pixel(dpy, depth);
  Visual* visual = DefaultVisual(dpy, screen);
  visual_id = XVisualIDFromVisual(visual);
  XCloseDisplay(dpy);
  if (servable_bits(bits)) return true;
  reason = "the X screen's depth " + std::to_string(depth) + " (" + std::to_string(bits) +
           " bits a pixel) cannot be shown";
  return false;
}

}  // namespace graphics
