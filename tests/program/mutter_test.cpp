// The window under GNOME's compositor, mutter, which leaves the
// decorations to the client (libdecor draws them). Nested in an Xvfb of
// the test's own, mutter's output is an X window, which xwd reads and
// xdotool types and clicks into; headless, as the issue's GNOME runs it
// without a screen, the keys come from the terminal. One mutter per test,
// in a D-Bus session of its own, ended with its process group.
//
// Under root, mutter runs as nobody with a runtime folder nobody owns, as
// sway does in wayland_test.cpp. Skipped where mutter, dbus-run-session,
// Xvfb, xwd or xdotool is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/placement_check.h"
#include "tests/program/ptyrun.h"
#include "tests/program/xshot.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string& kChart = harness::kDetailedChart;
constexpr uid_t kNobody = 65534;

struct Origin {
  int x = -1, y = -1;
};

// Where the frame is in the shot, at scale 1 and every pixel exact.
std::optional<Origin> find_chart(const harness::Shot& shot, const graphics::Framebuffer& frame) {
  // The frame's first pixel that is not black places every candidate.
  int fx = -1, fy = -1;
  for (int y = 0; y < frame.height() && fx < 0; ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (frame.at(x, y) != 0) {
        fx = x;
        fy = y;
        break;
      }
    }
  }
  if (fx < 0) return std::nullopt;
  const graphics::Rgb mark = graphics::kPalette[frame.at(fx, fy)];
  const auto same = [](const graphics::Rgb& a, const graphics::Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
  };
  for (int sy = fy; sy + frame.height() - fy <= shot.height; ++sy) {
    for (int sx = fx; sx + frame.width() - fx <= shot.width; ++sx) {
      if (!same(shot.pixels[static_cast<std::size_t>(sy) * shot.width + sx], mark)) continue;
      const int ox = sx - fx, oy = sy - fy;
      bool all = true;
      for (int y = 0; y < frame.height() && all; ++y) {
        for (int x = 0; x < frame.width(); ++x) {
          const graphics::Rgb& got =
              shot.pixels[static_cast<std::size_t>(oy + y) * shot.width + ox + x];
          if (!same(got, graphics::kPalette[frame.at(x, y)])) {
            all = false;
            break;
          }
        }
      }
      if (all) return Origin{ox, oy};
    }
  }
  return std::nullopt;
}

class Mutter : public testing::Test {
 protected:
  void TearDown() override {
    clients_.clear();
    mutter_.reset();  // its process group: mutter and its D-Bus daemon
    xvfb_.reset();
  }

  bool have_tools(bool nested) {
    std::vector<const char*> tools = {"mutter", "dbus-run-session"};
    if (nested) tools.insert(tools.end(), {"Xvfb", "xwd", "xdotool"});
    if (geteuid() == 0) tools.push_back("setpriv");
    return harness::find_programs(tools, path_, skip_);
  }

  // mutter nested in an Xvfb (a 1280 × 800 output), or headless with a
  // virtual monitor of that size.
  void start_mutter(bool nested) {
    run_dir_ = dir_.path() / "run";
    fs::create_directory(run_dir_);
    const bool root = geteuid() == 0;
    if (root) {
      chmod(dir_.path().c_str(), 0755);
      ASSERT_EQ(chown(run_dir_.c_str(), kNobody, kNobody), 0);
    }
    chmod(run_dir_.c_str(), 0700);
    harness::EnvChanges env = {"XDG_RUNTIME_DIR=" + run_dir_.string(),
                               "HOME=" + dir_.path().string(),
                               "WAYLAND_DISPLAY",
                               "DISPLAY",
                               "DBUS_SESSION_BUS_ADDRESS",
                               "MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x800"};
    if (nested) {
      xvfb_ = std::make_unique<harness::Xvfb>(path_["Xvfb"], "1400x1000x24");
      ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start: " << xvfb_->err();
      env.push_back("DISPLAY=" + xvfb_->display());
    }
    std::vector<std::string> args;
    if (root) args = {path_["setpriv"], "--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.end(),
                {path_["dbus-run-session"], "--", path_["mutter"], "--wayland", "--no-x11"});
    if (nested) {
      args.push_back("--nested");
    } else {
      args.insert(args.end(), {"--headless", "--virtual-monitor", "1280x800"});
    }
    mutter_ = std::make_unique<harness::Child>(args, "", env);
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until && mutter_->running() && socket_.empty()) {
      for (const auto& entry : fs::directory_iterator(run_dir_)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_socket() && name.rfind("wayland-", 0) == 0) socket_ = name;
      }
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(socket_.empty()) << "mutter did not start: " << mutter_->err();
  }

  harness::EnvChanges env() const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string supp = std::string(SOURCE_DIR) + "/tests/screens/window/lsan.supp";
    return {"XDG_RUNTIME_DIR=" + run_dir_.string(), "WAYLAND_DISPLAY=" + socket_, "DISPLAY",
            "SDL_VIDEODRIVER",
            std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                "suppressions=" + supp};
  }

  harness::Result x(const std::vector<std::string>& args) {
    return harness::run(args, "", {"DISPLAY=" + xvfb_->display()}, 20);
  }

  harness::Shot shot() {
    const fs::path file = dir_.path() / "root.xwd";
    fs::remove(file);
    x({"/bin/sh", "-c", path_["xwd"] + " -root -silent > " + file.string()});
    harness::Shot s;
    std::string why;
    if (!harness::read_xwd(file, s, why)) ADD_FAILURE() << "xwd: " << why;
    return s;
  }

  // Shots until one holds the frame, every pixel; its place then.
  std::optional<Origin> wait_for(const graphics::Framebuffer& frame) {
    const auto until = Clock::now() + 15s;
    while (Clock::now() < until) {
      if (auto at = find_chart(shot(), frame)) return at;
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  harness::Child& start_chartmaker(const fs::path& save_dir) {
    clients_.push_back(std::make_unique<harness::Child>(
        std::vector<std::string>{harness::chartmaker(), "--save", save_dir.string()}, kChart,
        env()));
    return *clients_.back();
  }

  // A key typed on the X screen, which mutter hands to the window it
  // focused.
  void key(const char* name) { x({path_["xdotool"], "key", name}); }

  std::map<std::string, std::string> path_;
  std::string skip_;
  harness::TempDir dir_;
  fs::path run_dir_;
  std::string socket_;
  std::unique_ptr<harness::Xvfb> xvfb_;
  std::unique_ptr<harness::Child> mutter_;
  std::vector<std::unique_ptr<harness::Child>> clients_;
};

#define SKIP_WITHOUT_MUTTER(nested)               \
  if (!have_tools(nested)) GTEST_SKIP() << skip_; \
  static_assert(true)

// The chart inside libdecor's decorations, every pixel, a title bar
// above it; keys in the window turn to the bar chart and end it.
TEST_F(Mutter, ShowsEveryPixelInsideTheDecorationsAndTakesKeys) {
  SKIP_WITHOUT_MUTTER(true);
  start_mutter(true);
  if (HasFatalFailure()) return;
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  const std::optional<Origin> at = wait_for(pie);
  ASSERT_TRUE(at) << "the pie chart is not on the screen, every pixel; stderr:\n" << app.err();
  // The decorations: a title bar above the chart, of a colour the chart's
  // black border is not.
  const harness::Shot s = shot();
  ASSERT_GE(at->y, 8);
  const graphics::Rgb& bar = s.pixels[static_cast<std::size_t>(at->y - 8) * s.width + at->x + 20];
  EXPECT_FALSE(bar.r == 0 && bar.g == 0 && bar.b == 0) << "no title bar above the chart";
  key("space");
  const graphics::Framebuffer chart = harness::saved_png(dir / "bar.png");
  EXPECT_TRUE(wait_for(chart)) << "the bar chart is not on the screen";
  key("space");
  ASSERT_TRUE(app.wait(10)) << "two keys did not end the program; stderr:\n" << app.err();
  EXPECT_EQ(app.status(), 0) << app.err();
}

// The wait sleeps on the connection under libdecor too: no wake-ups in
// 3 s while nothing happens (its drawing plugin keeps no timer).
TEST_F(Mutter, WaitDoesNotWakeByItself) {
  SKIP_WITHOUT_MUTTER(true);
  start_mutter(true);
  if (HasFatalFailure()) return;
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  ASSERT_TRUE(wait_for(harness::saved_png(dir / "pie.png"))) << app.err();
  std::this_thread::sleep_for(500ms);  // the last frame's replies
  const long before = harness::wakeups(app.pid());
  std::this_thread::sleep_for(3s);
  EXPECT_LE(harness::wakeups(app.pid()) - before, 2) << "wake-ups in a 3 s wait";
  key("space");
  key("space");
  ASSERT_TRUE(app.wait(10)) << app.err();
  EXPECT_EQ(app.status(), 0) << app.err();
}

// The close button that libdecor draws is the user's close, as the
// compositor's close is on sway: the program goes on to its end, status 0.
TEST_F(Mutter, TheCloseButtonEndsAsTheWindowsClose) {
  SKIP_WITHOUT_MUTTER(true);
  start_mutter(true);
  if (HasFatalFailure()) return;
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  const std::optional<Origin> at = wait_for(harness::saved_png(dir / "pie.png"));
  ASSERT_TRUE(at) << app.err();
  // The button is the last in the title bar, at its right end.
  const std::string bx = std::to_string(at->x + graphics::kScreenWidth - 15);
  const std::string by = std::to_string(at->y - 12);
  x({path_["xdotool"], "mousemove", bx, by, "click", "1"});
  ASSERT_TRUE(app.wait(10)) << "the close button did not end the program";
  EXPECT_EQ(app.status(), 0) << app.err();
}

// mutter gone while the chart is shown: status 1, said as on X11.
TEST_F(Mutter, LostCompositorEndsWithStatusOne) {
  SKIP_WITHOUT_MUTTER(true);
  start_mutter(true);
  if (HasFatalFailure()) return;
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  ASSERT_TRUE(wait_for(harness::saved_png(dir / "pie.png"))) << app.err();
  mutter_.reset();
  ASSERT_TRUE(app.wait(10)) << "the program did not end with the compositor";
  EXPECT_EQ(app.status(), 1);
  EXPECT_NE(app.err().find("chartmaker: lost the connection to the display\n"), std::string::npos)
      << app.err();
}

// Headless mutter, as the command line of a GNOME session without a
// screen: the window is configured and put on the virtual monitor
// (libwayland's trace shows the surface entering an output), and keys
// typed on the terminal end both charts.
TEST_F(Mutter, HeadlessShowsTheWindowAndTheTerminalsKeysEndBothCharts) {
  SKIP_WITHOUT_MUTTER(false);
  start_mutter(false);
  if (HasFatalFailure()) return;
  const fs::path dir = dir_.path() / "charts";
  std::vector<std::string> env;
  for (const std::string& e : this->env()) {
    if (e.find('=') != std::string::npos) env.push_back(e);
  }
  env.push_back("WAYLAND_DEBUG=client");
  harness::PtyRun run({harness::chartmaker(), "--save", dir.string()}, winsize{30, 100, 0, 0},
                      nullptr, false, env);
  ASSERT_TRUE(run.started());
  run.dialogue();
  // Read as it comes: the trace is long, and a full terminal would block it.
  EXPECT_TRUE(run.wait_for(".enter(wl_output@")) << "the window entered no output:\n" << run.out();
  ASSERT_EQ(harness::saved_png(dir / "pie.png").width(), graphics::kScreenWidth);
  run.type(" ");
  ASSERT_EQ(harness::saved_png(dir / "bar.png").width(), graphics::kScreenWidth);
  run.type(" ");
  EXPECT_EQ(run.finish(10), 0) << run.out();
}

}  // namespace
