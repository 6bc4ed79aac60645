// The window on native Wayland: sway on its headless backend, without
// Xwayland, one compositor per test. The window fills the output (one
// tile, no border), so an output's mode is a tile's size; grim takes the
// window's rectangle in the output's physical pixels. Keys come from a
// virtual keyboard of our own (vkbd), held for the whole test.
//
// Under root, sway (which refuses root) runs as nobody with a runtime
// folder nobody owns; the program, grim and swaymsg still connect as root.
// Skipped where sway, grim or swaymsg is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/placement_check.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string& kChart = harness::kDetailedChart;
// The window's title for that chart.
const std::string kTitle = "Fourteen chars \u2014 Chart maker";

constexpr uid_t kNobody = 65534;

// An RGB PNG (grim's) read back as palette indices.
harness::IndexedShot read_shot(const fs::path& path) {
  harness::IndexedShot shot;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return shot;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return shot;
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  shot.index.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (std::size_t i = 0; i < shot.index.size(); ++i) {
    shot.index[i] = static_cast<std::uint8_t>(
        harness::nearest_colour(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  }
  return shot;
}

// A program whose standard input and output are pipes, talked to line by
// line (the virtual keyboard).
class Talker {
 public:
  Talker(const std::vector<std::string>& args, const harness::EnvChanges& env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    for (const std::string& change : env) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(envs, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
      if (change.find('=') != std::string::npos) envs.push_back(change);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(in[0], 0);
      dup2(out[1], 1);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~Talker() {
    if (to_ >= 0) close(to_);
    if (from_ != nullptr) fclose(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Talker(const Talker&) = delete;
  Talker& operator=(const Talker&) = delete;

  std::string line() {
    char buf[512];
    if (from_ == nullptr || fgets(buf, sizeof buf, from_) == nullptr) return "";
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::string say(const std::string& command) {
    const std::string text = command + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    return line();
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Sway : public testing::Test {
 protected:
  void TearDown() override {
    keyboard_.reset();
    clients_.clear();
    sway_.reset();
  }

  bool have_tools() {
    for (const char* t : {"sway", "swaymsg", "grim"}) {
      path_[t] = harness::find_program(t);
      if (path_[t].empty()) {
        skip_ = std::string(t) + " is not installed";
        return false;
      }
    }
    if (geteuid() == 0) {
      path_["setpriv"] = harness::find_program("setpriv");
      if (path_["setpriv"].empty()) {
        skip_ = "setpriv is not installed";
        return false;
      }
    }
    return true;
  }

  // Sway with one headless output of this mode and scale.
  void start_sway(int width, int height, int scale = 1) {
    run_dir_ = dir_.path() / "run";
    fs::create_directory(run_dir_);
    const bool root = geteuid() == 0;
    // nobody must reach its folder: the temporary folder may be private.
    if (root) {
      chmod(dir_.path().c_str(), 0755);
      ASSERT_EQ(chown(run_dir_.c_str(), kNobody, kNobody), 0);
    }
    chmod(run_dir_.c_str(), 0700);
    const fs::path config = dir_.path() / "config";
    std::ofstream(config) << "xwayland disable\n"
                          << "default_border none\n"
                          << "output HEADLESS-1 resolution " << width << "x" << height << " scale "
                          << scale << "\n";
    chmod(config.c_str(), 0644);
    std::vector<std::string> args;
    if (root) {
      args = {path_["setpriv"], "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    args.insert(args.end(), {path_["sway"], "-c", config.string()});
    sway_ = std::make_unique<harness::Child>(
        args, "",
        harness::EnvChanges{"XDG_RUNTIME_DIR=" + run_dir_.string(), "WLR_BACKENDS=headless",
                            "WLR_LIBINPUT_NO_DEVICES=1", "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK",
                            "HOME=" + dir_.path().string()});
    const auto until = Clock::now() + 15s;
    while (Clock::now() < until && sway_->running() && (socket_.empty() || ipc_.empty())) {
      for (const auto& entry : fs::directory_iterator(run_dir_)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_socket() && name.rfind("wayland-", 0) == 0) socket_ = name;
        if (entry.is_socket() && name.rfind("sway-ipc.", 0) == 0) ipc_ = entry.path().string();
      }
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(socket_.empty() || ipc_.empty()) << "sway did not start: " << sway_->err();
  }

  harness::EnvChanges env() const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // The leaks the libraries leave at exit (lsan.supp says which and why).
    const std::string supp = std::string(SOURCE_DIR) + "/tests/screens/window/lsan.supp";
    harness::EnvChanges e = {"XDG_RUNTIME_DIR=" + run_dir_.string(),
                             "WAYLAND_DISPLAY=" + socket_,
                             "SWAYSOCK=" + ipc_,
                             "DISPLAY",
                             "SDL_VIDEODRIVER",
                             std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                                 "suppressions=" + supp};
    e.insert(e.end(), extra_env_.begin(), extra_env_.end());
    return e;
  }

  harness::Result swaymsg(const std::vector<std::string>& args) {
    std::vector<std::string> full = {path_["swaymsg"], "-s", ipc_};
    full.insert(full.end(), args.begin(), args.end());
    return harness::run(full, "", env(), 20);
  }

  // The chart maker's window once sway shows it under that title: its
  // rectangle.
  bool find_window(Rect& rect, std::chrono::seconds timeout = 15s,
                   const std::string& title = kTitle) {
    const std::regex window(
        R"re("rect": \{\s*"x": (-?\d+),\s*"y": (-?\d+),\s*"width": (\d+),\s*"height": (\d+)\s*\},[^{}]*"deco_rect"[\s\S]*?"name": ")re");
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      const std::string tree = swaymsg({"-t", "get_tree"}).out;
      // The last rect before the name is the window's own.
      const std::size_t at = tree.find("\"name\": \"" + title + "\"");
      if (at != std::string::npos && tree.find("\"visible\": true", at) != std::string::npos) {
        const std::size_t from = tree.rfind("\"rect\": {", at);
        std::smatch m;
        const std::string part = tree.substr(from, at + 9 - from);
        if (std::regex_search(part, m, window)) {
          rect = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
          if (rect.w > 0 && rect.h > 0) return true;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  harness::IndexedShot shot(const Rect& r) {
    const fs::path file = dir_.path() / "shot.png";
    fs::remove(file);
    const std::string geometry = std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                                 std::to_string(r.w) + "x" + std::to_string(r.h);
    harness::run({path_["grim"], "-g", geometry, file.string()}, "", env(), 20);
    return read_shot(file);
  }

  // Shots until one shows the frame as the window must (it may not have
  // painted yet, or the compositor not yet resized it).
  std::string wait_for(const graphics::Framebuffer& frame, int want_w, int want_h) {
    std::string last = "no window";
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
      Rect r;
      if (find_window(r, 2s)) {
        const harness::IndexedShot s = shot(r);
        if (s.width != want_w || s.height != want_h) {
          last = "the shot is " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                 ", not " + std::to_string(want_w) + "x" + std::to_string(want_h);
        } else {
          last = harness::check_placement(s, frame);
          if (last.empty()) return "";
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    return last;
  }

  harness::Child& start_chartmaker(const fs::path& save_dir) {
    clients_.push_back(std::make_unique<harness::Child>(
        std::vector<std::string>{harness::chartmaker(), "--save", save_dir.string()}, kChart,
        env()));
    return *clients_.back();
  }

  // The virtual keyboard, plugged in once.
  bool keyboard() {
    if (keyboard_ == nullptr) {
      keyboard_ = std::make_unique<Talker>(std::vector<std::string>{VKBD_PATH}, env());
      if (keyboard_->line() != "ready") return false;
    }
    return true;
  }
  bool key(const std::string& name) { return keyboard() && keyboard_->say("key " + name) == "ok"; }

  std::map<std::string, std::string> path_;
  std::string skip_;
  harness::TempDir dir_;
  fs::path run_dir_;
  std::string socket_, ipc_;
  harness::EnvChanges extra_env_;
  std::unique_ptr<harness::Child> sway_;
  std::vector<std::unique_ptr<harness::Child>> clients_;
  std::unique_ptr<Talker> keyboard_;
};

#define SKIP_WITHOUT_SWAY()                 \
  if (!have_tools()) GTEST_SKIP() << skip_; \
  static_assert(true)

struct Tile {
  const char* name;
  int width, height, scale;  // the output's mode (physical pixels) and scale
};

class WaylandTiles : public Sway, public testing::WithParamInterface<Tile> {};

// The whole chart in any tile, both charts, two keys: every pixel at a
// whole scale (2 × in 1280 × 800, 3 × in the physical pixels of a
// 2560 × 1600 output at scale 2), the whole chart shrunk in small tiles.
TEST_P(WaylandTiles, ShowTheWholeChartAndTakeTwoKeys) {
  SKIP_WITHOUT_SWAY();
  const Tile t = GetParam();
  start_sway(t.width, t.height, t.scale);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard()) << "the virtual keyboard did not start";
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  Rect r;
  ASSERT_TRUE(find_window(r)) << "no window appeared; stderr:\n" << app.err();
  EXPECT_EQ(r.w * t.scale, t.width) << "the window is not the tile";
  EXPECT_EQ(r.h * t.scale, t.height);
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  EXPECT_EQ(wait_for(pie, t.width, t.height), "") << "pie chart";
  ASSERT_TRUE(key("space"));
  const graphics::Framebuffer bar = harness::saved_png(dir / "bar.png");
  EXPECT_EQ(wait_for(bar, t.width, t.height), "") << "bar chart";
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(app.wait(10)) << "the second key did not end the program";
  EXPECT_EQ(app.status(), 0) << app.err();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WaylandTiles,
                         testing::Values(Tile{"full_1280x800", 1280, 800, 1},
                                         Tile{"wide_900x300", 900, 300, 1},
                                         Tile{"third_427x800", 427, 800, 1},
                                         Tile{"small_320x240", 320, 240, 1},
                                         Tile{"scale2_2560x1600", 2560, 1600, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The compositor resizes the window while it waits: the chart follows.
TEST_F(Sway, ResizeDuringTheWaitRepaints) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard());
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  ASSERT_EQ(wait_for(pie, 1280, 800), "");
  ASSERT_EQ(swaymsg({"output HEADLESS-1 resolution 900x300"}).status, 0);
  EXPECT_EQ(wait_for(pie, 900, 300), "") << "after the resize";
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(app.wait(10));
  EXPECT_EQ(app.status(), 0) << app.err();
}

// The wait sleeps on the Wayland connection: no wake-ups while nothing
// happens (a look ten times a second would make 30), and a key then ends
// it.
TEST_F(Sway, WaitDoesNotWakeByItself) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard());
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  ASSERT_EQ(wait_for(pie, 1280, 800), "");
  std::this_thread::sleep_for(300ms);  // the last frame's replies
  const long before = harness::wakeups(app.pid());
  std::this_thread::sleep_for(3s);
  const long woken = harness::wakeups(app.pid()) - before;
  EXPECT_LE(woken, 2) << "wake-ups in a 3 s wait";
  ASSERT_TRUE(key("space"));
  const graphics::Framebuffer bar = harness::saved_png(dir / "bar.png");
  EXPECT_EQ(wait_for(bar, 1280, 800), "");
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(app.wait(10));
  EXPECT_EQ(app.status(), 0);
}

// Keys through the keymap the compositor sends: a printable key is one
// key (the pie chart ends, the bar chart waits), an extended key two (F1
// or an arrow alone ends both charts), with Shift as without.
TEST_F(Sway, OnePrintableKeyIsOneKeyAnExtendedKeyTwo) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard());
  struct Case {
    const char* name;
    const char* first;  // typed while the pie chart waits
    bool ends;          // alone, it ends both charts
  };
  for (const Case c : {Case{"a letter", "a", false}, Case{"Shift+letter", "A", false},
                       Case{"F1", "F1", true}, Case{"an arrow", "Right", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path dir = dir_.path() / (std::string("charts-") + c.first);
    harness::Child& app = start_chartmaker(dir);
    ASSERT_EQ(wait_for(harness::saved_png(dir / "pie.png"), 1280, 800), "");
    if (std::string(c.first) == "A") {
      ASSERT_EQ(keyboard_->say("type A"), "ok");
    } else {
      ASSERT_TRUE(key(c.first));
    }
    if (c.ends) {
      EXPECT_TRUE(app.wait(10)) << "one key of two codes did not end both charts";
    } else {
      EXPECT_EQ(wait_for(harness::saved_png(dir / "bar.png"), 1280, 800), "") << "the bar chart";
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(app.running()) << "one key ended both charts";
      ASSERT_TRUE(key("Return"));
      EXPECT_TRUE(app.wait(10));
    }
    EXPECT_EQ(app.status(), 0) << app.err();
  }
}

// The chart on the screen without the GL stack: no GL, EGL or LLVM
// library (nor a Mesa driver) is among what the program has mapped.
TEST_F(Sway, ShowsTheChartWithoutAnyGlLibrary) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard());
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  ASSERT_EQ(wait_for(pie, 1280, 800), "");
  std::ifstream maps("/proc/" + std::to_string(app.pid()) + "/maps");
  ASSERT_TRUE(maps.is_open());
  const std::regex gl(
      R"(/(libGL|libEGL|libGLX|libGLES|libgbm|libLLVM|libgallium|libvulkan)[^/]*$|_dri\.so)");
  std::string line;
  std::set<std::string> libraries, found;
  while (std::getline(maps, line)) {
    const std::string path = line.substr(line.find_last_of(' ') + 1);
    if (path.find(".so") != std::string::npos) libraries.insert(path);
    if (std::regex_search(path, gl)) found.insert(path);
  }
  EXPECT_GT(libraries.size(), 1U) << "no library read from the maps";
  EXPECT_EQ(found, std::set<std::string>{}) << "GL libraries mapped while the chart is shown";
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(app.wait(10));
  EXPECT_EQ(app.status(), 0) << app.err();
}

// What libwayland's trace (WAYLAND_DEBUG) shows of the buffers: each
// attach while the compositor still held that buffer, i.e. written into
// while it was read. A buffer is held from its attach to its release;
// one made again under a reused id starts free.
std::string attaches_of_held_buffers(const std::string& trace, int& attaches) {
  const std::regex event(
      R"((?:-> wl_surface@\d+\.attach\((wl_buffer@\d+))|(?:(wl_buffer@\d+)\.release\(\))|(?:new id (wl_buffer@\d+)))");
  std::map<std::string, bool> held;
  std::string bad;
  attaches = 0;
  for (std::sregex_iterator it(trace.begin(), trace.end(), event), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      ++attaches;
      if (held[m[1]]) bad += m[1].str() + " attached again before its release\n";
      held[m[1]] = true;
    } else if (m[2].matched) {
      held[m[2]] = false;
    } else {
      held[m[3]] = false;
    }
  }
  return bad;
}

// A storm of resizes, many in one message, while the chart waits: no
// buffer is written while the compositor holds it, and the last size
// shows the whole chart, every pixel (no frame lost, none torn).
TEST_F(Sway, ResizeStormEndsOnTheLastSizeWithNoHeldBufferWritten) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard());
  extra_env_ = {"WAYLAND_DEBUG=client"};
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  extra_env_.clear();
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  ASSERT_EQ(wait_for(pie, 1280, 800), "");
  const char* sizes[] = {"900x300", "1280x800", "427x800", "1000x700", "320x240", "1100x650"};
  for (int round = 0; round < 6; ++round) {
    std::string commands;
    for (int i = 0; i < 8; ++i) {
      commands += std::string(commands.empty() ? "" : "; ") + "output HEADLESS-1 resolution " +
                  sizes[(round + i) % 6];
    }
    ASSERT_EQ(swaymsg({commands}).status, 0);
  }
  ASSERT_EQ(swaymsg({"output HEADLESS-1 resolution 1000x700"}).status, 0);
  EXPECT_EQ(wait_for(pie, 1000, 700), "") << "after the storm";
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(app.wait(10));
  EXPECT_EQ(app.status(), 0);
  int attaches = 0;
  EXPECT_EQ(attaches_of_held_buffers(app.err(), attaches), "");
  EXPECT_GT(attaches, 3) << "the trace shows no frames of the storm";
}

// The compositor gone while the chart is shown: the program ends as when
// the X display is lost, status 1, and says so.
TEST_F(Sway, LostCompositorEndsWithStatusOne) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  ASSERT_EQ(wait_for(pie, 1280, 800), "");
  keyboard_.reset();
  sway_.reset();
  ASSERT_TRUE(app.wait(10)) << "the program did not end with the compositor";
  EXPECT_EQ(app.status(), 1);
  EXPECT_NE(app.err().find("chartmaker: lost the connection to the display\n"), std::string::npos)
      << app.err();
}

// swaymsg kill is the compositor's close: the program goes on to its end,
// with status 0, or 1 when a chart could not be saved.
TEST_F(Sway, CompositorCloseEndsAsTheWindowsClose) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    bool save_fails;
    int status;
  };
  for (const Case c : {Case{"saved", false, 0}, Case{"save failed", true, 1}}) {
    SCOPED_TRACE(c.name);
    const fs::path dir = dir_.path() / (std::string("charts-") + (c.save_fails ? "bad" : "ok"));
    fs::create_directories(dir);
    // A folder where the PNG would go: the file cannot replace it.
    if (c.save_fails) fs::create_directories(dir / "pie.png" / "in-the-way");
    harness::Child& app = start_chartmaker(dir);
    Rect r;
    ASSERT_TRUE(find_window(r)) << app.err();
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(swaymsg({"[title=\"Chart maker$\"] kill"}).status, 0);
    ASSERT_TRUE(app.wait(10)) << "the close did not end the program";
    EXPECT_EQ(app.status(), c.status) << app.err();
  }
}

// The toplevel's title is the chart's title, as sway's tree shows it.
TEST_F(Sway, ToplevelTitledWithTheChartsTitle) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  const struct {
    std::string line;  // the dialogue's title line
    std::string title;
  } cases[] = {
      {"Fruit", "Fruit \u2014 Chart maker"},
      {"", "Chart maker"},
      {"\u00C9t\u00E9 \u65E5\u672C\x1b[1m", "\u00C9t\u00E9 \u65E5\u672C[1m \u2014 Chart maker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    clients_.push_back(std::make_unique<harness::Child>(
        std::vector<std::string>{harness::chartmaker()}, c.line + "\n0\n", env()));
    harness::Child& app = *clients_.back();
    Rect r;
    EXPECT_TRUE(find_window(r, 15s, c.title)) << swaymsg({"-t", "get_tree"}).out << app.err();
    ASSERT_EQ(swaymsg({"[title=\"Chart maker$\"] kill"}).status, 0);
    ASSERT_TRUE(app.wait(10));
    EXPECT_EQ(app.status(), 0) << app.err();
  }
}

// Which display is used, and what a refusal names: before the dialogue,
// so nothing typed is lost.
TEST_F(Sway, DisplayChoiceAndRefusals) {
  SKIP_WITHOUT_SWAY();
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    harness::EnvChanges env;
    bool window;       // the window opens on sway
    const char* says;  // else: in the refusal
  };
  const Case cases[] = {
      {"no compositor there",
       {"WAYLAND_DISPLAY=wayland-none"},
       false,
       "WAYLAND_DISPLAY=wayland-none"},
      {"x11 asked for, only Wayland named",
       {"SDL_VIDEODRIVER=x11"},
       false,
       "SDL_VIDEODRIVER=x11 asks for x11, but DISPLAY is not set"},
      {"wayland asked for, X11 named too", {"SDL_VIDEODRIVER=wayland", "DISPLAY=:31999"}, true, ""},
      {"X11 first, but nothing there", {"DISPLAY=:31999"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extra_env_ = c.env;
    const fs::path dir = dir_.path() / "charts";
    std::vector<std::string> args = {harness::chartmaker()};
    if (!c.window) {
      const harness::Result r = harness::run(args, kChart, env(), 20);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("Title"), std::string::npos) << "asked before the refusal:\n" << r.out;
      continue;
    }
    harness::Child& app = start_chartmaker(dir);
    Rect r;
    EXPECT_TRUE(find_window(r)) << app.err();
    ASSERT_EQ(swaymsg({"[title=\"Chart maker$\"] kill"}).status, 0);
    ASSERT_TRUE(app.wait(10));
    EXPECT_EQ(app.status(), 0) << app.err();
  }
  extra_env_.clear();
}

// Both displays live (an X server as well as the compositor): the window
// opens on X11, where a desktop with both serves an X program best, and
// sway shows nothing. Skipped without Xvfb or xdotool.
TEST_F(Sway, BothDisplaysLiveTheWindowOpensOnX11) {
  SKIP_WITHOUT_SWAY();
  for (const char* t : {"Xvfb", "xdotool"}) {
    path_[t] = harness::find_program(t);
    if (path_[t].empty()) GTEST_SKIP() << t << " is not installed";
  }
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  harness::Xvfb xvfb(path_["Xvfb"], "1280x1024x24");
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start: " << xvfb.err();
  extra_env_ = {"DISPLAY=" + xvfb.display()};
  auto x_window = [&] {
    const harness::Result r =
        harness::run({path_["xdotool"], "search", "--onlyvisible", "--name", "Chart maker$"}, "",
                     {"DISPLAY=" + xvfb.display()}, 20);
    return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
  };
  const fs::path dir = dir_.path() / "charts";
  harness::Child& app = start_chartmaker(dir);
  std::string id;
  const auto until = Clock::now() + 20s;
  while ((id = x_window()).empty() && Clock::now() < until && app.running()) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(id.empty()) << "no window on the X server; stderr:\n" << app.err();
  const std::string tree = swaymsg({"-t", "get_tree"}).out;
  EXPECT_EQ(tree.find("Chart maker"), std::string::npos) << "a window in sway too:\n" << tree;
  // A key in the X window for each chart, once it is saved, ends both.
  for (int chart = 0; chart < 2; ++chart) {
    ASSERT_EQ(harness::saved_png(dir / (chart == 0 ? "pie.png" : "bar.png")).width(), 640);
    harness::run({path_["xdotool"], "windowfocus", id}, "", {"DISPLAY=" + xvfb.display()}, 20);
    harness::run({path_["xdotool"], "key", "space"}, "", {"DISPLAY=" + xvfb.display()}, 20);
  }
  ASSERT_TRUE(app.wait(10)) << "two keys in the X window did not end the program";
  EXPECT_EQ(app.status(), 0) << app.err();
  extra_env_.clear();
}

// A grim shot as RGB, for colours that are the palette's only to within
// sixel's per-cent steps.
struct RgbShot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

RgbShot read_rgb(const fs::path& path) {
  RgbShot shot;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return shot;
  image.format = PNG_FORMAT_RGB;
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) == 0) return {};
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  return shot;
}

// The palette entry within a per-cent step of this colour, or -1: sixel
// gives colours in per cent, so 170 comes back as 171 and 85 as 84.
int palette_within_percent(const std::uint8_t* p) {
  for (int i = 0; i < graphics::kColours; ++i) {
    const graphics::Rgb& c = graphics::kPalette[i];
    if (std::abs(p[0] - c.r) <= 3 && std::abs(p[1] - c.g) <= 3 && std::abs(p[2] - c.b) <= 3) {
      return i;
    }
  }
  return -1;
}

// "" when the shot holds the frame, at a whole scale, every pixel: the
// picture is found as the box of palette-coloured pixels (the terminal's
// background is not one).
std::string find_frame(const RgbShot& shot, const graphics::Framebuffer& frame) {
  int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (palette_within_percent(&shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3]) >=
          0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (x1 < 0 || w % frame.width() != 0 || w / frame.width() != h / frame.height() ||
      h % frame.height() != 0) {
    return "no picture of a whole scale: " + std::to_string(w) + "x" + std::to_string(h);
  }
  const int scale = w / frame.width();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y0 + y) * shot.width + x0 + x) * 3;
      const int got = palette_within_percent(&shot.rgb[at]);
      if (got != frame.at(x / scale, y / scale)) {
        return "at scale " + std::to_string(scale) + " pixel (" + std::to_string(x) + ", " +
               std::to_string(y) + ") is " + std::to_string(got) + ", not " +
               std::to_string(frame.at(x / scale, y / scale));
      }
    }
  }
  return "";
}

// foot, a Wayland terminal that shows sixel images: the charts typed in it
// show there pixel for pixel, in sixel's per-cent colours.
TEST_F(Sway, FootShowsTheChartsPixelForPixel) {
  SKIP_WITHOUT_SWAY();
  const std::string foot = harness::find_program("foot");
  if (foot.empty()) GTEST_SKIP() << "foot is not installed";
  start_sway(1280, 800);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keyboard());
  const fs::path dir = dir_.path() / "charts";
  // A background that no palette colour is near.
  clients_.push_back(std::make_unique<harness::Child>(
      std::vector<std::string>{foot, "-o", "colors.background=202020", harness::chartmaker(),
                               "--terminal", "--save", dir.string()},
      "", env()));
  harness::Child& term = *clients_.back();
  const auto shows = [&](const graphics::Framebuffer& frame) {
    std::string last;
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
      const fs::path file = dir_.path() / "foot.png";
      harness::run({path_["grim"], file.string()}, "", env(), 20);
      last = find_frame(read_rgb(file), frame);
      if (last.empty()) break;
      std::this_thread::sleep_for(100ms);
    }
    return last;
  };
  // Typed once foot's window is there (the keys go to the focused window).
  bool up = false;
  for (const auto until = Clock::now() + 15s; !up && Clock::now() < until;) {
    up = swaymsg({"-t", "get_tree"}).out.find("\"app_id\": \"foot\"") != std::string::npos;
    if (!up) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(up) << "foot did not start: " << term.err();
  std::this_thread::sleep_for(300ms);  // the program started in it, at its first prompt
  for (const char* line : {"Fourteen chars", "3", "apple 10", "pear 20", "plum 30"}) {
    ASSERT_EQ(keyboard_->say(std::string("type ") + line), "ok");
    ASSERT_TRUE(key("Return"));
  }
  const graphics::Framebuffer pie = harness::saved_png(dir / "pie.png");
  EXPECT_EQ(shows(pie), "") << "pie chart";
  ASSERT_TRUE(key("space"));
  const graphics::Framebuffer bar = harness::saved_png(dir / "bar.png");
  EXPECT_EQ(shows(bar), "") << "bar chart";
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(term.wait(10)) << "foot did not end";
  EXPECT_EQ(term.status(), 0) << term.err();
}

}  // namespace
