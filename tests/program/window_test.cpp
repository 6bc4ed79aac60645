// End to end with the real window, on a private X server (Xvfb): the
// dialogue typed through a pipe, a screenshot of the window compared with
// the saved pie.png at the window's scale, a key, the same for bar.png, a
// second key, and then the window is gone and the status is 0. Skipped
// when Xvfb, xdotool or xwd is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/xshot.h"

namespace {
namespace fs = std::filesystem;
using harness::read_xwd;
using harness::Shot;
using Clock = std::chrono::steady_clock;

// Pixels of the shot that are not the frame's colour at the shot's scale;
// -1 when the shot is not a whole multiple of the frame.
long mismatches(const Shot& shot, const graphics::Framebuffer& frame) {
  const int scale = shot.width / frame.width();
  if (scale < 1 || shot.width != frame.width() * scale || shot.height != frame.height() * scale) {
    return -1;
  }
  long bad = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const graphics::Rgb want = graphics::kPalette[frame.at(x / scale, y / scale) & 15];
      if (!(shot.pixels[static_cast<std::size_t>(y) * shot.width + x] == want)) {
        ++bad;
      }
    }
  }
  return bad;
}

class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
      path_[tool] = harness::find_program(tool);
      if (path_[tool].empty()) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    xvfb_ = std::make_unique<harness::Xvfb>(path_["Xvfb"], "1600x1200x24");
    display_ = xvfb_->display();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << xvfb_->err();
  }

  harness::EnvChanges env() const {
    // Under LeakSanitizer the program suppresses libdbus's exit-time
    // buffers itself; the note that says so would fill the error output.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
            std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                "print_suppressions=0"};
  }

  harness::Result tool(const std::vector<std::string>& args) {
    std::vector<std::string> full = args;
    full[0] = path_[args[0]];
    return harness::run(full, "", env(), 20);
  }

  // The id of the chart maker's window, or "" when there is none.
  std::string window() {
    const harness::Result r = tool({"xdotool", "search", "--name", "Chart maker$"});
    if (r.status != 0) {
      return "";
    }
    return r.out.substr(0, r.out.find('\n'));
  }

  // Takes screenshots of the window until one matches the frame (the window
  // may still be showing the previous one) or time runs out.
  long wait_for_match(const std::string& id, const graphics::Framebuffer& frame, int& width) {
    const fs::path dump = dir_.path() / "shot.xwd";
    long bad = -2;
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < until) {
      Shot shot;
      std::string why;
      if (tool({"xwd", "-silent", "-id", id, "-out", dump.string()}).status == 0 &&
          read_xwd(dump, shot, why)) {
        width = shot.width;
        bad = mismatches(shot, frame);
        if (bad == 0) {
          return 0;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return bad;
  }

  // Waits for a saved chart and reads it.
  graphics::Framebuffer saved(const char* name) { return harness::saved_png(dir_.path() / name); }

  void press_key(const std::string& id) {
    // No window manager runs here, so focus the window by hand before the
    // key goes through the server's keyboard.
    tool({"xdotool", "windowfocus", id});
    EXPECT_EQ(tool({"xdotool", "key", "space"}).status, 0);
  }

  std::map<std::string, std::string> path_;
  std::unique_ptr<harness::Xvfb> xvfb_;
  std::string display_;
  harness::TempDir dir_;
};

TEST_F(WindowEndToEnd, TypedDialogueThenBothScreensThenTwoKeys) {
  harness::Child app({harness::chartmaker(), "--save", dir_.path().string()},
                     "Fruit\n3\napple 10\npear 20\nplum 30\n", env());

  std::string id;
  const auto until = Clock::now() + std::chrono::seconds(15);
  while (id.empty() && Clock::now() < until && app.running()) {
    id = window();
    if (id.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_FALSE(id.empty()) << "no window appeared; stderr:\n" << app.err();

  int width = 0;
  const graphics::Framebuffer pie = saved("pie.png");
  EXPECT_EQ(wait_for_match(id, pie, width), 0) << "window " << width << " px wide";
  EXPECT_EQ(width % 640, 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "bar.png")) << "the bar chart came before a key";

  press_key(id);
  const graphics::Framebuffer bar = saved("bar.png");
  EXPECT_EQ(wait_for_match(id, bar, width), 0) << "window " << width << " px wide";

  press_key(id);
  ASSERT_TRUE(app.wait(15)) << "still running after the second key";
  EXPECT_EQ(app.status(), 0) << app.err();
  EXPECT_EQ(app.out(),
            "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label "
            "and corresponding value: \n1)... \n2)... \n3)...");
  EXPECT_EQ(app.err(), "");
  EXPECT_EQ(window(), "") << "the window is still there";
}

// The window carries the chart's title, as typed less its control
// characters, read from both title properties with xprop (the window
// manager's _NET_WM_NAME, and WM_NAME for older readers).
TEST_F(WindowEndToEnd, TitledWithTheChartsTitle) {
  const std::string xprop = harness::find_program("xprop");
  if (xprop.empty()) GTEST_SKIP() << "xprop is not installed";
  const struct {
    const char* name;
    std::string title;  // the dialogue's first line
    std::string want;
  } cases[] = {
      {"a title", "Fruit", "Fruit \u2014 Chart maker"},
      {"no title", "", "Chart maker"},
      {"other scripts", "\u00C9t\u00E9 \u65E5\u672C",
       "\u00C9t\u00E9 \u65E5\u672C \u2014 Chart maker"},
      {"controls left out",
       "a\x1b]0;x\x07"
       "b\t",
       "a]0;xb \u2014 Chart maker"},
      {"a C1 control and DEL", "\u0085x\x7f", "x \u2014 Chart maker"},
      {"nothing but controls", "\x01\t", "Chart maker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Child app({harness::chartmaker()}, c.title + "\n0\n", env());
    std::string id;
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (id.empty() && Clock::now() < until && app.running()) {
      id = window();
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(id.empty()) << "no window appeared; stderr:\n" << app.err();
    harness::EnvChanges utf8 = env();
    utf8.push_back("LC_ALL=C.UTF-8");
    const harness::Result r =
        harness::run({xprop, "-id", id, "-notype", "_NET_WM_NAME", "WM_NAME"}, "", utf8, 20);
    EXPECT_EQ(r.out, "_NET_WM_NAME = \"" + c.want + "\"\nWM_NAME = \"" + c.want + "\"\n");
    press_key(id);
    press_key(id);
    ASSERT_TRUE(app.wait(15)) << "still running after the second key";
    EXPECT_EQ(app.status(), 0) << app.err();
  }
}

// A standard descriptor the caller closed is not handed to the X
// connection (the prompts would go into its socket, and the program hang
// waiting for the server): closed output is told as a write error once the
// charts are done, closed error output just stays silent.
TEST_F(WindowEndToEnd, ClosedStandardOutputOrErrorWithTheWindow) {
  const struct {
    const char* redirect;
    int status;
    const char* err;
  } cases[] = {
      {">&-", 1,
       "chartmaker: the title was longer than 14 characters and was shortened to \"A title far "
       "to\"\nchartmaker: cannot write to standard output: Bad file descriptor\n"},
      {"2>&-", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect);
    harness::TempDir dir;
    // A title too long to keep whole, so that a warning is written too.
    harness::Child app({"/bin/sh", "-c", std::string("exec \"$0\" --save \"$1\" ") + c.redirect,
                        harness::chartmaker(), dir.path().string()},
                       "A title far too long to keep\n3\napple 10\npear 20\nplum 30\n", env());
    std::string id;
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (id.empty() && Clock::now() < until && app.running()) {
      id = window();
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(id.empty()) << "no window appeared; stderr:\n" << app.err();
    for (const char* name : {"pie.png", "bar.png"}) {
      const fs::path png = dir.path() / name;
      const auto saved_by = Clock::now() + std::chrono::seconds(15);
      while (!fs::exists(png) && Clock::now() < saved_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      graphics::Framebuffer frame(1, 1);
      std::string why = "never written";
      EXPECT_TRUE(fs::exists(png) && harness::read_palette_png(png, frame, why)) << why;
      press_key(id);
    }
    ASSERT_TRUE(app.wait(15)) << "still running after the second key";
    EXPECT_EQ(app.status(), c.status) << app.err();
    EXPECT_EQ(app.err(), c.err);
  }
}

}  // namespace
