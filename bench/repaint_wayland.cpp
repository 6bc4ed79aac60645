// The Wayland window's repaint end to end, beside repaint_window's X11
// one: the program's own window (open_window, on the compositor that
// WAYLAND_DISPLAY names) shown again and again, each show timed: the
// frame painted into a free shared-memory buffer, attached, damaged and
// committed, and the connection flushed. Between shows a pause, untimed,
// lets the compositor release the buffer it has taken, as it does between
// a user's repaints. The window is the output's size (a tiling compositor
// gives it the whole output). Prints the median in milliseconds:
//   repaint_wayland [ROUNDS]   ->   "<repaint>"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/median.h"
#include "graphics/framebuffer.h"
#include "graphics/screens/screens.h"

namespace {

using Clock = std::chrono::steady_clock;

// The same picture as repaint_window's, its stripes moved by `shift`
// pixels: the window paints a picture only when it is not the one it
// shows, so the rounds alternate between two.
graphics::Framebuffer picture(int shift) {
  graphics::Framebuffer frame;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      frame.row(y)[x] =
          (x % 16 == 0 || y % 16 == 0) ? 15 : static_cast<std::uint8_t>((x + shift) / 40 % 16);
    }
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
  std::string reason;
  std::unique_ptr<graphics::Screen> window = graphics::open_window(reason);
  if (window == nullptr) {
    std::fprintf(stderr, "repaint_wayland: %s\n", reason.c_str());
    return 1;
  }
  const graphics::Framebuffer frames[2] = {picture(0), picture(1)};
  window->show(frames[1]);  // mapped, configured and painted once
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> repaint;
  for (int i = 0; i < rounds; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = Clock::now();
    window->show(frames[i % 2]);
    const auto t1 = Clock::now();
    repaint.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("%.3f\n", median(repaint));
  return 0;
}
