// Opens the chart window through the free functions, draws a known picture
// and waits for keys, printing what it gets; the display tests drive it.
//   screens_demo DUMP_DIR WAITS [PAUSE_MS]
// Prints "error <why>" if the window cannot be opened (status 2), "drawn"
// once the picture is drawn (then pauses PAUSE_MS before the first wait),
// then for each wait "wait <n>" (after saving DUMP_DIR/wait<n>.png) and
// "code <c>", and finally "done". A wait that a signal or Ctrl+C ends
// ends the demo by that signal, and the screen lost with status 1, as the
// chart maker ends.
// With DEMO_SIGNAL_AT_RELEASE=N in the environment it raises signal N at
// the moment the window's teardown has put the signal handlers back (the
// test of what a signal finds the terminal like at that point).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "graphics/formats/png.h"
#include "graphics/graphics.h"
#include "graphics/input/signals.h"

using namespace graphics;

namespace {

int g_signal_at_release = 0;

// Every colour in stripes, then single-pixel detail (a checkerboard of two
// colours and a diagonal) that only an exact nearest-neighbour scale keeps.
void draw_picture() {
  Framebuffer& frame = active_canvas()->frame();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < frame.width(); ++x) frame.row(y)[x] = static_cast<std::uint8_t>(x / 40);
  }
  for (int y = 200; y < 300; ++y) {
    for (int x = 0; x < 320; ++x) frame.row(y)[x] = ((x + y) & 1) ? 14 : 1;
  }
  for (int i = 0; i < 150; ++i) frame.row(300 + i)[400 + i] = 15;
  frame.row(479)[639] = 12;
  frame.row(0)[0] = 10;
  setfillstyle(1, 4);
  bar(100, 320, 200, 400);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s DUMP_DIR WAITS [PAUSE_MS]\n", argv[0]);
    return 2;
  }
  if (const char* n = std::getenv("DEMO_SIGNAL_AT_RELEASE")) {
    g_signal_at_release = std::atoi(n);
    signals::on_uninstalled([] { std::raise(g_signal_at_release); });
  }
  on_wait_end([](const WaitResult& r) {
    switch (r.end) {
      case WaitEnd::kKey:
      case WaitEnd::kClosed:
        return;
      case WaitEnd::kSignal:
        die_of_signal(r.value);
      case WaitEnd::kInterrupt:
        die_of_interrupt();
      case WaitEnd::kLost:
        std::exit(1);
    }
  });
  std::string dir = argv[1];
  int waits = std::atoi(argv[2]);
  std::int16_t driver = 0, mode = 0;
  initgraph(driver, mode, "*.*");
  if (!initgraph_error().empty()) {
    std::printf("error %s\n", initgraph_error().c_str());
    return 2;
  }
  draw_picture();
  std::printf("drawn\n");
  std::fflush(stdout);
  if (argc == 4) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
  int n = 0;
  on_key_wait([&](const Framebuffer& frame) {
    ++n;
    std::string error;
    if (!save_png(frame, dir + "/wait" + std::to_string(n) + ".png", error)) {
      std::printf("error %s\n", error.c_str());
    }
    std::printf("wait %d\n", n);
    std::fflush(stdout);
  });
  for (int i = 0; i < waits; ++i) {
    int code = getch();
    std::printf("code %d\n", code);
    std::fflush(stdout);
  }
  closegraph();
  std::printf("done\n");
  return 0;
}
