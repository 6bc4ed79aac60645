/* A window manager that shows nothing, for the tests: it takes
 * SubstructureRedirect on the root, so that every other client's map
 * request comes to it, and never serves one, as a hung window manager does
 * (or openbox with a request that came early in its start). Given a number
 * of milliseconds, it maps each window that long after its request
 * instead, as a very slow one would. It prints "ready" once the redirect
 * is its own. */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int refused = 0;

static int on_error(Display* dpy, XErrorEvent* error) {
  (void)dpy;
  if (error->error_code == BadAccess) refused = 1;
  return 0;
}

static long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int main(int argc, char** argv) {
  const long delay = argc > 1 ? atol(argv[1]) : -1;
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "nomap_wm: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(on_error);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureRedirectMask);
  XSync(dpy, False);
  if (refused) {
    fprintf(stderr, "nomap_wm: another window manager has the screen\n");
    return 1;
  }
  puts("ready");
  fflush(stdout);

  enum { kMost = 16 };
  Window pending[kMost];
  long due[kMost];
  int count = 0;
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == MapRequest && delay >= 0 && count < kMost) {
        pending[count] = event.xmaprequest.window;
        due[count++] = now_ms() + delay;
      }
    }
    int timeout = -1;
    for (int i = 0; i < count; ++i) {
      const long left = due[i] - now_ms();
      if (left <= 0) {
        XMapWindow(dpy, pending[i]);
        XFlush(dpy);
        pending[i] = pending[--count];
        due[i--] = due[count];
      } else if (timeout < 0 || left < timeout) {
        timeout = (int)left;
      }
    }
    struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, timeout);
  }
}
