// Closes a top-level window the way a window manager's close button does:
// a WM_DELETE_WINDOW message to every window whose name (_NET_WM_NAME, as
// window managers read it) ends with the given one, as the chart maker's
// "TITLE — Chart maker" ends with "Chart maker".
// Exits 1 when no such window exists.   usage: wm_close NAME
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

namespace {

// Whether the window's _NET_WM_NAME ends with name.
bool named(Display* display, Window window, const char* name) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  const std::string title(reinterpret_cast<const char*>(data), count);
  XFree(data);
  const std::string end = name;
  return type == utf8 && title.size() >= end.size() &&
         title.compare(title.size() - end.size(), end.size(), end) == 0;
}

int close_named(Display* display, Window window, const char* name, Atom protocols, Atom del) {
  int closed = 0;
  if (named(display, window, name)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(del);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    ++closed;
  }
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i)
      closed += close_named(display, children[i], name, protocols, del);
    if (children) XFree(children);
  }
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s NAME\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "wm_close: cannot open the X display\n");
    return 2;
  }
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom del = XInternAtom(display, "WM_DELETE_WINDOW", False);
  const int closed = close_named(display, DefaultRootWindow(display), argv[1], protocols, del);
  XFlush(display);
  XCloseDisplay(display);
  return closed > 0 ? 0 : 1;
}
