// The free-function layer: what it does before initgraph, off-screen, and
// when no window can be had.
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "graphics/screens/screens.h"

namespace graphics {
namespace {

// Each test starts and ends with no screen open and no hook.
class FreeFunctions : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    closegraph();
    on_key_wait(nullptr);
    use_screen(ScreenKind::kWindow);
  }
};

// Hides any display for the length of a test.
class NoDisplay {
 public:
  NoDisplay() {
    save("DISPLAY", display_);
    save("WAYLAND_DISPLAY", wayland_);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  ~NoDisplay() {
    restore("DISPLAY", display_);
    restore("WAYLAND_DISPLAY", wayland_);
  }

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) setenv(name, slot->c_str(), 1);
  }
  std::optional<std::string> display_, wayland_;
};

TEST_F(FreeFunctions, BeforeInitgraphNothingIsDrawnAndGetchAnswersEnter) {
  int hook_calls = 0;
  on_key_wait([&](const Framebuffer&) { ++hook_calls; });
  EXPECT_EQ(active_canvas(), nullptr);
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 479);
  setcolor(4);
  setfillstyle(1, 4);
  bar(0, 0, 100, 100);
  pieslice(100, 100, 0, 360, 50);
  bar3d(10, 10, 50, 50, 10, 1);
  rectangle(0, 0, 10, 10);
  line(0, 0, 10, 10);
  moveto(5, 5);
  lineto(20, 20);
  outtext("x");
  outtextxy(1, 1, "y");
  settextjustify(1, 2);
  settextstyle(1, 0, 5);
  clearviewport();
  EXPECT_EQ(getch(), 13);
  EXPECT_EQ(hook_calls, 0) << "no frame to show before initgraph";
  EXPECT_EQ(active_canvas(), nullptr);
}

TEST_F(FreeFunctions, OffscreenInitgraphSetsDefaultsAndEveryWaitCallsTheHook) {
  use_screen(ScreenKind::kOffscreen);
  std::int16_t driver = 0, mode = 0;
  initgraph(driver, mode, "*.*");
  EXPECT_EQ(driver, 9) << "detection picks VGA";
  EXPECT_EQ(mode, 2) << "and its 640x480 16-colour mode";
  EXPECT_TRUE(initgraph_error().empty());
  Canvas* canvas = active_canvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 479);
  EXPECT_EQ(canvas->colour(), 15);

  std::vector<const Framebuffer*> seen;
  on_key_wait([&](const Framebuffer& f) { seen.push_back(&f); });
  setcolor(14);
  settextjustify(1, 2);
  settextstyle(2, 0, 8);
  setfillstyle(3, 4);
  moveto(40, 50);
  EXPECT_EQ(canvas->colour(), 14);
  EXPECT_EQ(canvas->justify_h(), 1);
  EXPECT_EQ(canvas->justify_v(), 2);
  EXPECT_EQ(canvas->font(), 2);
  EXPECT_EQ(canvas->text_size(), 8);
  EXPECT_EQ(canvas->fill_pattern(), 3);
  EXPECT_EQ(canvas->fill_colour(), 4);
  EXPECT_EQ(canvas->cp(), (Point{40, 50}));

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(getch(), 13);
  EXPECT_EQ(getch(), 13);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
      << "off-screen waits at once";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], &canvas->frame());

  closegraph();
  EXPECT_EQ(active_canvas(), nullptr);
  EXPECT_EQ(getch(), 13);
  EXPECT_EQ(seen.size(), 2u) << "no hook after closegraph";
}

// A hook that saves the chart as vectors is handed the shapes beside the
// frame, and none when the canvas was not told to keep them.
TEST_F(FreeFunctions, TheHookIsGivenTheShapesWhenTheyAreRecorded) {
  use_screen(ScreenKind::kOffscreen);
  for (const bool record : {false, true}) {
    SCOPED_TRACE(record ? "recorded" : "not recorded");
    record_shapes(record);
    std::int16_t driver = 0, mode = 0;
    initgraph(driver, mode, "*.*");
    std::vector<const DisplayList*> seen;
    on_key_wait([&](const Framebuffer&, const DisplayList* shapes) { seen.push_back(shapes); });
    bar(0, 0, 10, 10);
    getch();
    ASSERT_EQ(seen.size(), 1u);
    if (record) {
      ASSERT_NE(seen[0], nullptr);
      EXPECT_EQ(seen[0], active_canvas()->display_list());
      EXPECT_FALSE(seen[0]->shapes().empty());
    } else {
      EXPECT_EQ(seen[0], nullptr);
    }
    closegraph();
  }
  record_shapes(false);
}

// The title reaches the window opened before the dialogue, whether it is
// given before initgraph shows that window or after.
TEST_F(FreeFunctions, TheWindowTitleReachesTheWindow) {
  class Titled final : public Screen {
   public:
    explicit Titled(std::vector<std::string>& titles) : titles_(titles) {}
    void show(const Framebuffer&) override {}
    WaitResult wait_key(const Framebuffer&) override { return {WaitEnd::kKey, 13}; }
    void set_title(const std::string& title) override { titles_.push_back(title); }

   private:
    std::vector<std::string>& titles_;
  };
  std::vector<std::string> titles;
  use_screen(ScreenKind::kWindow, nullptr, std::make_unique<Titled>(titles));
  set_window_title("Fruit \u2014 Chart maker");
  ASSERT_FALSE(titles.empty()) << "the hidden window is titled before it is shown";
  EXPECT_EQ(titles.back(), "Fruit \u2014 Chart maker");
  std::int16_t driver = 0, mode = 0;
  initgraph(driver, mode, "*.*");
  EXPECT_EQ(titles.back(), "Fruit \u2014 Chart maker");
  set_window_title("Later");
  EXPECT_EQ(titles.back(), "Later");
  closegraph();
  set_window_title("");
}

TEST_F(FreeFunctions, InitgraphAgainStartsFromTheDefaults) {
  use_screen(ScreenKind::kOffscreen);
  std::int16_t driver = 0, mode = 0;
  initgraph(driver, mode, nullptr);
  setcolor(3);
  initgraph(driver, mode, "ignored");
  ASSERT_NE(active_canvas(), nullptr);
  EXPECT_EQ(active_canvas()->colour(), 15);
}

TEST_F(FreeFunctions, WithoutADisplayTheWindowFallsBackOffscreen) {
  NoDisplay hidden;
  std::string reason;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open_window(reason), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_NE(reason.find("DISPLAY"), std::string::npos) << reason;

  std::int16_t driver = 0, mode = 0;
  initgraph(driver, mode, "*.*");
  EXPECT_NE(initgraph_error().find("DISPLAY"), std::string::npos) << initgraph_error();
  ASSERT_NE(active_canvas(), nullptr) << "drawing still has a canvas";
  EXPECT_EQ(getch(), 13);
}

}  // namespace
}  // namespace graphics
