// The classic free functions over one canvas and one screen. The state is
// this file's alone: the charts are written against a stateful interface
// with no handle, so the open canvas has to live somewhere.
//
// initgraph ignores its path argument: that argument told the original
// library where to load driver and font files from, and here the driver is
// SDL (or the terminal) and the fonts are compiled in.
#include "graphics/graphics.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "graphics/screens/screens.h"

namespace graphics {
namespace {

// Driver and mode numbers of the classic interface for what we offer.
constexpr std::int16_t kDriverVga = 9;
constexpr std::int16_t kModeVgaHi = 2;  // 640 × 480, 16 colours

struct State {
  ScreenKind kind = ScreenKind::kWindow;
  const TerminalPictureKind* picture = nullptr;  // null: the terminal is asked
  std::unique_ptr<Screen> window;                // opened (hidden) before initgraph, or null
  bool record = false;
  KeyWaitHook hook;
  std::function<void(const WaitResult&)> ended;
  std::string title;  // empty: the window's own
  std::string error;
  std::unique_ptr<Canvas> canvas;
  std::unique_ptr<Screen> screen;
};

State& state() {
  static State s;
  return s;
}

Canvas* canvas() { return state().canvas.get(); }

}  // namespace

void use_screen(ScreenKind kind, const TerminalPictureKind* picture,
                std::unique_ptr<Screen> window) {
  State& s = state();
  s.kind = kind;
  s.picture = picture;
  s.window = std::move(window);
}

void set_window_title(const std::string& title) {
  State& s = state();
  s.title = title;
  if (s.window != nullptr) s.window->set_title(title);
  if (s.screen != nullptr) s.screen->set_title(title);
}

void record_shapes(bool on) { state().record = on; }

void on_key_wait(KeyWaitHook hook) { state().hook = std::move(hook); }

void on_key_wait(std::function<void(const Framebuffer&)> hook) {
  if (!hook) return on_key_wait(nullptr);
  state().hook = [hook = std::move(hook)](const Framebuffer& frame, const DisplayList*) {
    hook(frame);
  };
}

void on_key_wait(std::nullptr_t) { state().hook = nullptr; }

void on_wait_end(std::function<void(const WaitResult&)> handler) {
  state().ended = std::move(handler);
}

const std::string& initgraph_error() { return state().error; }

Canvas* active_canvas() { return canvas(); }

bool screen_covers_terminal() {
  const State& s = state();
  return s.screen != nullptr && s.screen->covers_terminal();
}

void initgraph(std::int16_t& driver, std::int16_t& mode, const char* /*path*/) {
  State& s = state();
  std::unique_ptr<Screen> window = std::move(s.window);
  closegraph();
  s.window = std::move(window);
  s.error.clear();
  // Detection (driver 0) or not, there is one mode to offer: VGA's best,
  // 640 × 480 in 16 colours.
  driver = kDriverVga;
  mode = kModeVgaHi;
  s.canvas = std::make_unique<Canvas>(kScreenWidth, kScreenHeight);
  s.canvas->set_recording(s.record);
  switch (s.kind) {
    case ScreenKind::kWindow:
      s.screen = s.window != nullptr ? std::move(s.window) : open_window(s.error);
      if (s.screen == nullptr && s.error.empty()) s.error = "the window could not be opened";
      break;
    case ScreenKind::kTerminal:
      s.screen = open_terminal(s.picture, s.error);
      break;
    case ScreenKind::kOffscreen:
      break;
  }
  if (s.screen != nullptr && !s.title.empty()) s.screen->set_title(s.title);
  if (s.screen == nullptr) {
    s.screen = open_offscreen();
  } else if (s.kind != ScreenKind::kWindow) {
    // A terminal that ends up in character cells sets the texts as text.
    s.canvas->set_recording(true);
    s.screen->use_shapes(s.canvas->display_list());
  }
  s.screen->show(s.canvas->frame());
}

void closegraph() {
  State& s = state();
  s.screen.reset();
  s.window.reset();  // opened for charts that never came
  s.canvas.reset();
}

int getmaxx() { return canvas() ? canvas()->getmaxx() : kScreenWidth - 1; }
int getmaxy() { return canvas() ? canvas()->getmaxy() : kScreenHeight - 1; }

void setcolor(int colour) {
  if (Canvas* c = canvas()) c->setcolor(colour);
}
void setfillstyle(int pattern, int colour) {
  if (Canvas* c = canvas()) c->setfillstyle(pattern, colour);
}
void pieslice(int x, int y, int start, int end, int radius) {
  if (Canvas* c = canvas()) c->pieslice(x, y, start, end, radius);
}
void bar(int left, int top, int right, int bottom) {
  if (Canvas* c = canvas()) c->bar(left, top, right, bottom);
}
void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
  if (Canvas* c = canvas()) c->bar3d(left, top, right, bottom, depth, topflag);
}
void rectangle(int left, int top, int right, int bottom) {
  if (Canvas* c = canvas()) c->rectangle(left, top, right, bottom);
}
void line(int x1, int y1, int x2, int y2) {
  if (Canvas* c = canvas()) c->line(x1, y1, x2, y2);
}
void moveto(int x, int y) {
  if (Canvas* c = canvas()) c->moveto(x, y);
}
void lineto(int x, int y) {
  if (Canvas* c = canvas()) c->lineto(x, y);
}
void outtext(const char* text) {
  if (Canvas* c = canvas(); c != nullptr && text != nullptr) c->outtext(text);
}
void outtextxy(int x, int y, const char* text) {
  if (Canvas* c = canvas(); c != nullptr && text != nullptr) c->outtextxy(x, y, text);
}
void settextjustify(int horizontal, int vertical) {
  if (Canvas* c = canvas()) c->settextjustify(horizontal, vertical);
}
void settextstyle(int font, int direction, int size) {
  if (Canvas* c = canvas()) c->settextstyle(font, direction, size);
}
void clearviewport() {
  if (Canvas* c = canvas()) c->clearviewport();
}

int getch() {
  State& s = state();
  if (s.canvas == nullptr || s.screen == nullptr) return 13;
  if (s.hook) s.hook(s.canvas->frame(), s.canvas->display_list());
  const WaitResult r = s.screen->wait_key(s.canvas->frame());
  if (r.end == WaitEnd::kKey) return r.value;
  if (r.end == WaitEnd::kClosed) {
    // Closed by the user: drawing goes on for no one.
    s.screen.reset();
  } else {
    closegraph();
  }
  if (s.ended) s.ended(r);
  return 13;
}

}  // namespace graphics
