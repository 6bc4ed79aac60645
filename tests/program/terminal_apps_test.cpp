// The charts in real terminals, typed into as a user would, with no
// display in the program's environment: Debian's xterm in VT340 mode
// (sixel) and kitty (its graphics protocol) on a private X server, where a
// screenshot of the terminal's window must hold each saved chart pixel for
// pixel at the scale shown (xterm: in the colours that whole-per-cent
// sixel registers give); and tmux (character cells), whose pane must show
// the charts' colours in their proportions, and whose pane title the
// questions leave alone, as GNU screen's hardstatus line. After two keys
// the status is 0 and the terminal is as it was. Skipped when Xvfb, xterm,
// kitty, xdotool, xwd, tmux or screen is missing, and kitty's test also
// where kitty cannot start (no OpenGL).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/chartcells.h"
#include "tests/program/harness.h"
#include "tests/program/xshot.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kLines = {"Fruit", "3", "apple 10", "pear 20", "plum 30"};

const std::vector<graphics::Framebuffer>& fruit() {
  static const auto frames = harness::draw_charts({"Fruit", "apple", "pear", "plum"}, {10, 20, 30});
  return frames;
}

using harness::eventually;
using harness::slurp;

// A palette colour as a sixel register carries it: whole per cent, so
// 170 arrives as 67 % and shows as 171, 85 as 33 % and 84; 0 and 255 stay.
graphics::Rgb through_per_cent(graphics::Rgb c) {
  auto v = [](std::uint8_t x) {
    const int pct = (x * 100 + 127) / 255;
    return static_cast<std::uint8_t>((pct * 255 + 50) / 100);
  };
  return {v(c.r), v(c.g), v(c.b)};
}

// The whole scale (1 to 4) at which the frame appears pixel for pixel
// somewhere in the shot, or 0; per_cent: in the colours sixel gives.
int find_frame(const harness::Shot& shot, const graphics::Framebuffer& frame, bool per_cent) {
  graphics::Rgb shown_as[graphics::kColours];
  for (int i = 0; i < graphics::kColours; ++i) {
    shown_as[i] = per_cent ? through_per_cent(graphics::kPalette[i]) : graphics::kPalette[i];
  }
  auto colour = [&](int x, int y) { return shown_as[frame.at(x, y) & 15]; };
  for (int scale = 4; scale >= 1; --scale) {
    const int w = frame.width() * scale, h = frame.height() * scale;
    for (int oy = 0; oy + h <= shot.height; ++oy) {
      for (int ox = 0; ox + w <= shot.width; ++ox) {
        auto shown = [&](int x, int y) {
          return shot.pixels[static_cast<std::size_t>(oy + y) * shot.width + ox + x];
        };
        // A coarse look first, then every pixel.
        bool maybe = true;
        for (int k = 0; k < 97 && maybe; ++k) {
          const int x = (k * 131) % frame.width(), y = (k * 71) % frame.height();
          maybe = shown(x * scale, y * scale) == colour(x, y);
        }
        if (!maybe) continue;
        bool all = true;
        for (int y = 0; y < h && all; ++y) {
          for (int x = 0; x < w && all; ++x) all = shown(x, y) == colour(x / scale, y / scale);
        }
        if (all) return scale;
      }
    }
  }
  return 0;
}

// A tmux server of the test's own socket, run in the foreground (-D) as a
// child of ours, so that it goes with the test binary however that ends (a
// daemon would outlive it), and killed when the test is over.
class PrivateTmux {
 public:
  PrivateTmux(std::string tmux, std::string socket)
      : tmux_(std::move(tmux)),
        socket_(std::move(socket)),
        server_({tmux_, "-L", socket_, "-D"}, "") {}
  ~PrivateTmux() { (*this)({"kill-server"}); }
  PrivateTmux(const PrivateTmux&) = delete;
  PrivateTmux& operator=(const PrivateTmux&) = delete;

  // One tmux command on this server.
  harness::Result operator()(std::vector<std::string> args) const {
    args.insert(args.begin(), {tmux_, "-L", socket_});
    return harness::run(args, "", {}, 20);
  }
  // Session "c", columns x rows, running command; -N: it waits for this
  // server instead of starting one of its own. False if no server came.
  bool start(int columns, int rows, const std::vector<std::string>& command) const {
    std::vector<std::string> args = {
        "-N", "new-session",       "-d", "-s", "c", "-x", std::to_string(columns),
        "-y", std::to_string(rows)};
    args.insert(args.end(), command.begin(), command.end());
    return eventually(10, [&] { return (*this)(args).status == 0; });
  }
  std::string err() const { return server_.err(); }

 private:
  std::string tmux_, socket_;
  harness::Child server_;
};

class TerminalApps : public testing::Test {
 protected:
  bool need(std::initializer_list<const char*> tools) {
    return harness::find_programs(tools, path_, skip_);
  }

  void start_xvfb() {
    xvfb_ = std::make_unique<harness::Xvfb>(path_["Xvfb"], "1600x1200x24");
    display_ = xvfb_->display();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << xvfb_->err();
  }

  harness::Result tool(std::vector<std::string> args) {
    args[0] = path_[args[0]];
    return harness::run(args, "", {"DISPLAY=" + display_}, 20);
  }

  // option: "" for none; then the program's shell drops DISPLAY.
  std::string charts_in(std::vector<std::string> terminal, const std::string& title, bool per_cent,
                        const harness::EnvChanges& env, const std::string& option = "");

  std::map<std::string, std::string> path_;
  std::string skip_;
  std::unique_ptr<harness::Xvfb> xvfb_;
  std::string display_;
  harness::TempDir dir_;
};

// Runs the typical run in a terminal window started by `terminal` (its
// command line up to the program it runs) and titled `title`, typing the
// dialogue into it; each chart must appear in a screenshot of that window
// pixel for pixel at a whole scale; after two keys the status is 0 and
// `stty -a` is as before. Returns what went wrong when the terminal never
// showed or never started the program, else "".
std::string TerminalApps::charts_in(std::vector<std::string> terminal, const std::string& title,
                                    bool per_cent, const harness::EnvChanges& env,
                                    const std::string& option) {
  const std::string d = dir_.path().string();
  // Without an option the program's shell drops DISPLAY, so that no window
  // can open for it.
  // First the shell asks the terminal's attributes itself and waits for
  // the reply (up to its final c) with no limit: the program, which gives
  // a terminal 200 ms, then asks one known to be up and answering, not one
  // still setting itself up on a loaded machine. The settings are put back
  // before "before" is taken, and the typing waits for that file.
  const std::string script = std::string(option.empty() ? "unset DISPLAY WAYLAND_DISPLAY; " : "") +
                             "s=$(stty -g); stty raw -echo min 1; printf '\\033[c'; "
                             "while [ \"$(dd bs=1 count=1 2>/dev/null)\" != c ]; do :; done; "
                             "stty \"$s\"; "
                             "stty -a >\"$0/before\"; \"$1\" --save \"$0\" $2; "
                             "echo $? >\"$0/status\"; stty -a >\"$0/after\"; exec sleep 60";
  terminal.insert(terminal.end(), {"sh", "-c", script, d, harness::chartmaker(), option});
  harness::EnvChanges all = env;
  all.push_back("DISPLAY=" + display_);
  harness::Child window(terminal, "", all);
  std::string id;
  if (!eventually(20, [&] {
        const harness::Result r = tool({"xdotool", "search", "--name", "^" + title + "$"});
        id = r.out.substr(0, r.out.find('\n'));
        return r.status == 0 && !id.empty() && fs::exists(dir_.path() / "before");
      })) {
    return (id.empty() ? "no window titled " + title : "the window came, the program did not") +
           "; the terminal said: " + window.err();
  }
  tool({"xdotool", "windowfocus", "--sync", id});
  for (const std::string& line : kLines) {
    tool({"xdotool", "type", "--delay", "5", line});
    tool({"xdotool", "key", "Return"});
  }
  const fs::path dump = dir_.path() / "shot.xwd";
  for (int chart = 0; chart < 2; ++chart) {
    SCOPED_TRACE(chart == 0 ? "pie" : "bar");
    const fs::path png = dir_.path() / (chart == 0 ? "pie.png" : "bar.png");
    EXPECT_TRUE(eventually(15, [&] { return fs::exists(png); }));
    graphics::Framebuffer want(1, 1);
    std::string why;
    EXPECT_TRUE(harness::read_palette_png(png, want, why)) << why;
    EXPECT_EQ(want.pixels(), fruit()[static_cast<std::size_t>(chart)].pixels());
    int scale = 0;
    eventually(15, [&] {
      harness::Shot shot;
      if (tool({"xwd", "-silent", "-id", id, "-out", dump.string()}).status != 0) return false;
      if (!harness::read_xwd(dump, shot, why)) return false;
      scale = find_frame(shot, want, per_cent);
      return scale > 0;
    });
    EXPECT_GT(scale, 0) << "the terminal's window never showed the saved chart";
    tool({"xdotool", "key", "space"});
  }
  EXPECT_TRUE(eventually(10, [&] { return !slurp(dir_.path() / "after").empty(); }));
  EXPECT_EQ(slurp(dir_.path() / "status"), "0\n");
  EXPECT_EQ(slurp(dir_.path() / "after"), slurp(dir_.path() / "before"));
  return "";
}

TEST_F(TerminalApps, XtermInVt340ModeShowsBothChartsAsSixelPixelForPixel) {
  if (!need({"Xvfb", "xterm", "xdotool", "xwd"})) GTEST_SKIP() << skip_;
  start_xvfb();
  EXPECT_EQ(charts_in({path_["xterm"], "-ti", "vt340", "-geometry", "110x42", "-title",
                       "chartmaker-xterm", "-e"},
                      "chartmaker-xterm", true, {}),
            "");
}

// --terminal where a window could open (DISPLAY kept): the charts are
// in the terminal's window all the same. The window has room for the
// chart doubled, more than xterm's largest sixel image (1000 × 1000, which
// xterm does not report): a doubled image would not show at all.
TEST_F(TerminalApps, XtermWithTheTerminalOptionWhereAWindowCouldOpen) {
  if (!need({"Xvfb", "xterm", "xdotool", "xwd"})) GTEST_SKIP() << skip_;
  start_xvfb();
  EXPECT_EQ(charts_in({path_["xterm"], "-ti", "vt340", "-geometry", "220x80", "-title",
                       "chartmaker-xterm", "-e"},
                      "chartmaker-xterm", true, {}, "--terminal"),
            "");
}

// kitty draws with OpenGL; Mesa's software renderer serves under Xvfb.
TEST_F(TerminalApps, KittyShowsBothChartsAsItsGraphicsPixelForPixel) {
  if (!need({"Xvfb", "kitty", "xdotool", "xwd"})) GTEST_SKIP() << skip_;
  start_xvfb();
  const std::string failed = charts_in(
      {path_["kitty"], "--config", "NONE", "-o", "initial_window_width=800", "-o",
       "initial_window_height=640", "-o", "remember_window_size=no", "--title", "chartmaker-kitty"},
      "chartmaker-kitty", false, {"LIBGL_ALWAYS_SOFTWARE=1"});
  if (!failed.empty()) {
    GTEST_SKIP() << "kitty did not start here (no OpenGL under Xvfb?): " << failed;
  }
}

TEST_F(TerminalApps, TmuxShowsBothChartsInCellsOfTheirColours) {
  if (!need({"tmux"})) GTEST_SKIP() << skip_;
  const PrivateTmux tm(path_["tmux"], "chartmaker-cells-" + std::to_string(getpid()));
  const std::string d = dir_.path().string();
  const std::string script =
      "unset DISPLAY WAYLAND_DISPLAY; \"$1\" --save \"$0\"; echo $? >\"$0/status\"; "
      "exec sleep 60";
  ASSERT_TRUE(tm.start(120, 40, {"sh", "-c", script, d, harness::chartmaker()}))
      << "no tmux server: " << tm.err();
  auto pane = [&](bool colours) {
    std::vector<std::string> a = {"capture-pane", "-p", "-t", "c"};
    if (colours) a.push_back("-e");
    return tm(a).out;
  };
  ASSERT_TRUE(
      eventually(10, [&] { return pane(false).find("Title of chart?") != std::string::npos; }));
  const std::string title = tm({"display", "-p", "-t", "c", "#{pane_title}"}).out;
  for (const std::string& line : kLines) {
    tm({"send-keys", "-t", "c", "-l", line});
    tm({"send-keys", "-t", "c", "Enter"});
  }
  const std::string tty = tm({"display", "-p", "-t", "c", "#{pane_tty}"}).out;
  const int pane_tty = open(tty.substr(0, tty.find('\n')).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(pane_tty, 0) << "cannot open the pane's terminal " << tty;
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } close_tty{pane_tty};
  // The program: the pane's shell's child.
  const std::string shell = tm({"display", "-p", "-t", "c", "#{pane_pid}"}).out;
  const std::string sh = shell.substr(0, shell.find('\n'));
  const std::string children = "/proc/" + sh + "/task/" + sh + "/children";
  // Whether the program has drawn the whole chart and tmux has taken it:
  // the chart is saved just before it is drawn, so once it is, the
  // program asleep in poll is in its key wait with the picture written,
  // and nothing left in the terminal's output queue is all read by tmux.
  // A look before that may see half a picture. The system call it sleeps
  // in is read by number: wchan names a kernel function, which differs
  // between kernels (do_sys_poll, poll_schedule_timeout.constprop.0).
  auto in_poll = [&](const std::string& pid) {
    long call = -1;
    std::istringstream(slurp("/proc/" + pid + "/syscall")) >> call;
#ifdef SYS_poll
    if (call == SYS_poll) return true;
#endif
    return call == SYS_ppoll;
  };
  auto drawn = [&](const char* png) {
    std::string pid = slurp(children);
    pid = pid.substr(0, pid.find(' '));
    int queued = -1;
    return fs::exists(dir_.path() / png) && !pid.empty() && in_poll(pid) &&
           ioctl(pane_tty, TIOCOUTQ, &queued) == 0 && queued == 0;
  };
  for (int chart = 0; chart < 2; ++chart) {
    SCOPED_TRACE(chart == 0 ? "pie" : "bar");
    ASSERT_TRUE(eventually(10, [&] { return drawn(chart == 0 ? "pie.png" : "bar.png"); }))
        << "the chart was not drawn, or tmux did not take it";
    graphics::test::HalfCells h;
    // The bar's blue fills its box; the pie's blue sector does not.
    const bool shown = eventually(10, [&] {
      h = graphics::test::read_cells(pane(true), 120, 40);
      const double filled = harness::box_filled(h, 4);
      return harness::sectors(h).blue > 20 && (chart == 0 ? filled < 0.7 : filled > 0.9);
    });
    ASSERT_TRUE(shown) << pane(false);
    if (chart == 0) {
      harness::expect_one_two_three(harness::sectors(h));
    } else {
      harness::expect_bars_one_two_three(h);
      EXPECT_GT(h.count(11), 60) << "the yellow axes";
    }
    tm({"send-keys", "-t", "c", "Space"});
  }
  ASSERT_TRUE(eventually(10, [&] { return !slurp(dir_.path() / "status").empty(); }));
  EXPECT_EQ(slurp(dir_.path() / "status"), "0\n");
  // Back on the main screen with the cursor shown and the dialogue there.
  EXPECT_EQ(tm({"display", "-p", "-t", "c", "#{alternate_on}#{cursor_flag}"}).out, "01\n");
  EXPECT_NE(pane(false).find("3)...plum 30"), std::string::npos) << pane(false);
  // No question of the program's set the pane's title (tmux takes the
  // kitty query's APC string for one).
  EXPECT_EQ(tm({"display", "-p", "-t", "c", "#{pane_title}"}).out, title);
}

// GNU screen takes an APC string for its window's hardstatus line: shown
// here at the bottom of screen's own window (in a tmux pane), it must stay
// empty through the run and after it.
TEST_F(TerminalApps, GnuScreenKeepsItsHardstatusLine) {
  if (!need({"tmux", "screen"})) GTEST_SKIP() << skip_;
  const std::string sock = "chartmaker-screen-" + std::to_string(getpid());
  const PrivateTmux tm(path_["tmux"], sock);
  const fs::path rc = dir_.path() / "screenrc";
  std::ofstream(rc) << "hardstatus alwayslastline \"[%h]\"\n";
  const std::string d = dir_.path().string();
  const std::string script =
      "unset DISPLAY WAYLAND_DISPLAY; \"$1\" --save \"$0\"; echo $? >\"$0/status\"; "
      "exec sleep 60";
  ASSERT_TRUE(tm.start(100, 30,
                       {path_["screen"], "-c", rc.string(), "-S", sock, "sh", "-c", script, d,
                        harness::chartmaker()}))
      << "no tmux server: " << tm.err();
  // screen goes before the tmux server that holds it.
  struct Stop {
    std::function<void()> f;
    ~Stop() { f(); }
  } stop{[&] { harness::run({path_["screen"], "-S", sock, "-X", "quit"}, "", {}, 20); }};
  auto status_line = [&] {
    std::string p = tm({"capture-pane", "-p", "-t", "c"}).out;
    while (!p.empty() && p.back() == '\n') p.pop_back();
    return p.substr(p.rfind('\n') + 1);
  };
  ASSERT_TRUE(eventually(10, [&] {
    return tm({"capture-pane", "-p", "-t", "c"}).out.find("Title of chart?") != std::string::npos;
  }));
  EXPECT_EQ(status_line(), "[]");
  for (const std::string& line : kLines) {
    tm({"send-keys", "-t", "c", "-l", line});
    tm({"send-keys", "-t", "c", "Enter"});
  }
  for (const char* png : {"pie.png", "bar.png"}) {
    SCOPED_TRACE(png);
    ASSERT_TRUE(eventually(10, [&] { return fs::exists(dir_.path() / png); }));
    // What a query would have set shows once screen has read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(status_line(), "[]");
    tm({"send-keys", "-t", "c", "Space"});
  }
  ASSERT_TRUE(eventually(10, [&] { return !slurp(dir_.path() / "status").empty(); }));
  EXPECT_EQ(slurp(dir_.path() / "status"), "0\n");
  EXPECT_EQ(status_line(), "[]");
}

// Reached from a tmux pane without TMUX (ssh does not pass it on, some
// tools clear the environment) and with tmux calling itself
// xterm-256color, the program cannot tell tmux by the environment; the
// first round's answers (tmux's name, a VT100's attributes) must keep the
// kitty query, which tmux takes for the pane's title, from going out.
TEST_F(TerminalApps, TmuxUnknownToTheEnvironmentKeepsThePaneTitle) {
  if (!need({"tmux"})) GTEST_SKIP() << skip_;
  const PrivateTmux tm(path_["tmux"], "chartmaker-title-" + std::to_string(getpid()));
  const std::string d = dir_.path().string();
  const std::string script =
      "unset DISPLAY WAYLAND_DISPLAY TMUX STY; TERM=xterm-256color \"$1\" --save \"$0\"; "
      "echo $? >\"$0/status\"; exec sleep 60";
  ASSERT_TRUE(tm.start(100, 30, {"sh", "-c", script, d, harness::chartmaker()}))
      << "no tmux server: " << tm.err();
  const auto title = [&] { return tm({"display", "-p", "-t", "c", "#{pane_title}"}).out; };
  ASSERT_TRUE(eventually(10, [&] {
    return tm({"capture-pane", "-p", "-t", "c"}).out.find("Title of chart?") != std::string::npos;
  }));
  const std::string before = title();
  for (const std::string& line : kLines) {
    tm({"send-keys", "-t", "c", "-l", line});
    tm({"send-keys", "-t", "c", "Enter"});
  }
  for (const char* png : {"pie.png", "bar.png"}) {
    SCOPED_TRACE(png);
    ASSERT_TRUE(eventually(10, [&] { return fs::exists(dir_.path() / png); }));
    // What a query would have set shows once tmux has read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(title(), before);
    tm({"send-keys", "-t", "c", "Space"});
  }
  ASSERT_TRUE(eventually(10, [&] { return !slurp(dir_.path() / "status").empty(); }));
  EXPECT_EQ(slurp(dir_.path() / "status"), "0\n");
  EXPECT_EQ(title(), before);
}

}  // namespace
