// The charts in a terminal, with the program on a pseudo-terminal of our
// own and no display: the dialogue typed, the terminal's side answering the
// program's queries as sixel, kitty or plain terminals do (or not at all),
// the picture read back from the bytes and compared with the charts drawn
// directly, keys, resizes, signals and the terminal going away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/program/chartcells.h"
#include "tests/program/harness.h"
#include "tests/screens/termdecode.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using harness::box_filled;
using harness::expect_one_two_three;
using harness::sectors;
using harness::Sectors;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kLines = {"Fruit", "3", "apple 10", "pear 20", "plum 30"};
constexpr const char* kEnterScreen = "\x1b[?1049h";
constexpr const char* kLeaveScreen = "\x1b[?25h\x1b[?1049l";

const std::vector<graphics::Framebuffer>& fruit() {
  static const auto frames = harness::draw_charts({"Fruit", "apple", "pear", "plum"}, {10, 20, 30});
  return frames;
}

// The program on the far side of a pseudo-terminal of cols × rows cells
// (and, when given, pixels). answer() sees each new piece of output and
// returns what the terminal sends back.
class PtyRun {
 public:
  PtyRun(const std::vector<std::string>& args, winsize size,
         std::function<std::string(const std::string&)> answer = nullptr)
      : answer_(std::move(answer)) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") ||
          v.starts_with("SDL_VIDEODRIVER=") || v.starts_with("TERM=")) {
        continue;
      }
      envs.push_back(v);
    }
    envs.push_back("TERM=xterm-256color");
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Reads for up to `seconds` or until done(output) holds.
  bool pump(double seconds, const std::function<bool(const std::string&)>& done) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done(out_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{master_, POLLIN, 0};  // after hang_up, -1: only a pause
      if (poll(&fd, 1, static_cast<int>(std::min<long>(left, 50))) <= 0) {
        reap();
        continue;
      }
      char buf[65536];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {
        reap();
        if (status_ >= 0) return done(out_);
        continue;
      }
      const std::string piece(buf, static_cast<std::size_t>(n));
      out_ += piece;
      if (answer_) type(answer_(piece));
    }
    return true;
  }
  bool wait_for(const std::string& text, double seconds = 10) {
    return pump(seconds,
                [&](const std::string& o) { return o.find(text, mark_) != std::string::npos; });
  }
  void type(const std::string& bytes) {
    if (bytes.empty()) return;
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void dialogue() {
    const char* prompts[] = {"Title of chart?...", "( < 8)...", "1)...", "2)...", "3)..."};
    for (std::size_t k = 0; k < kLines.size(); ++k) {
      ASSERT_TRUE(wait_for(prompts[k])) << out_;
      type(kLines[k] + "\r");
    }
  }
  // The program's status once it has ended, -1 when it runs past `seconds`.
  // What it wrote just before it ended is read too: reaping it can come
  // before the last bytes are read from the terminal.
  int finish(double seconds) {
    pump(seconds, [&](const std::string&) { return reap(); });
    pollfd fd{master_, POLLIN, 0};
    char buf[65536];
    ssize_t n = 0;
    while (master_ >= 0 && poll(&fd, 1, 0) > 0 && (n = read(master_, buf, sizeof buf)) > 0) {
      out_.append(buf, static_cast<std::size_t>(n));
    }
    return status_;
  }
  // Output from here on only.
  void mark() { mark_ = out_.size(); }
  std::string since_mark() const { return out_.substr(mark_); }
  const std::string& out() const { return out_; }
  void hang_up() {
    close(master_);
    master_ = -1;
  }

 private:
  bool reap() {
    if (status_ >= 0) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  std::function<std::string(const std::string&)> answer_;
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::size_t mark_ = 0;
  std::string out_;
};

// Replies to the attributes request (and the kitty query) as one kind of
// terminal does.
std::function<std::string(const std::string&)> replies(const std::string& attributes, bool kitty) {
  return [attributes, kitty](const std::string& piece) {
    std::string r;
    if (kitty && piece.find("\x1b_Gi=31,") != std::string::npos) r += "\x1b_Gi=31;OK\x1b\\";
    if (piece.find("\x1b[c") != std::string::npos) r += attributes;
    return r;
  };
}

graphics::Framebuffer saved(const fs::path& path) {
  graphics::Framebuffer frame(1, 1);
  std::string why;
  EXPECT_TRUE(harness::read_palette_png(path, frame, why)) << why;
  return frame;
}

// The last picture drawn: what follows the last clear of the screen.
std::string last_picture(const std::string& out) {
  const std::size_t at = out.rfind("\x1b[2J");
  return at == std::string::npos ? "" : out.substr(at);
}

// The pictures drawn on the alternate screen so far, each from its clear.
std::vector<std::string> pictures(const std::string& out) {
  std::vector<std::string> all;
  std::size_t at = out.find(kEnterScreen);
  if (at == std::string::npos) return all;
  while ((at = out.find("\x1b[H\x1b[2J", at)) != std::string::npos) {
    const std::size_t next = out.find("\x1b[H\x1b[2J", at + 1);
    all.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return all;
}

// Whether a picture has come whole: cells end by resetting the
// attributes, a sixel image with its ST, a kitty image with its last chunk.
bool picture_done(const std::string& out) {
  const std::size_t at = out.rfind("\x1b[2J");
  if (at == std::string::npos) return false;
  const auto after = [&](const char* what, std::size_t from) {
    return from == std::string::npos ? std::string::npos : out.find(what, from);
  };
  if (after("\x1b[0m", at) != std::string::npos) return true;
  if (after("\x1b\\", after("\x1bP", at)) != std::string::npos) return true;
  return after("\x1b\\", after("m=0;", at)) != std::string::npos;
}

// Pixels of the sixel image that are not the frame's at the image's scale.
long sixel_mismatches(const std::string& picture, const graphics::Framebuffer& frame) {
  const graphics::test::SixelImage img = graphics::test::decode_sixel(picture);
  if (!img.ok) {
    ADD_FAILURE() << "sixel: " << img.error;
    return -1;
  }
  const int scale = img.width / frame.width();
  if (scale < 1 || img.width != frame.width() * scale || img.height != frame.height() * scale) {
    ADD_FAILURE() << "sixel of " << img.width << "x" << img.height;
    return -1;
  }
  long bad = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) bad += img.at(x, y) != frame.at(x / scale, y / scale);
  }
  return bad;
}

long kitty_mismatches(const std::string& picture, const graphics::Framebuffer& frame,
                      const fs::path& scratch) {
  std::string payload;
  for (const auto& cmd : graphics::test::kitty_commands(picture)) {
    if (cmd.keys.count("a") != 0 && cmd.keys.at("a") == "d") continue;
    payload += cmd.payload;
  }
  const auto bytes = graphics::test::unbase64(payload);
  if (!bytes) {
    ADD_FAILURE() << "kitty: no base64 PNG";
    return -1;
  }
  {
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
  }
  graphics::Framebuffer shown = saved(scratch);
  const int scale = shown.width() / frame.width();
  if (scale < 1 || shown.width() != frame.width() * scale) return -1;
  long bad = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) bad += shown.at(x, y) != frame.at(x / scale, y / scale);
  }
  return bad;
}

struct KindCase {
  const char* name;
  std::vector<std::string> options;
  std::string attributes;  // the reply to CSI c, "" for none
  bool kitty;
  enum { kCells, kSixel, kKitty } shown;
  // A text area of 2000 × 1200 pixels (else 1000 × 800), and the scale the
  // sixel or kitty picture must come at.
  bool large = false;
  int scale = 1;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class TerminalKinds : public testing::TestWithParam<KindCase> {};

TEST_P(TerminalKinds, BothChartsThenTwoKeysEndWithStatusZero) {
  const KindCase& c = GetParam();
  harness::TempDir dir;
  std::vector<std::string> args = {harness::chartmaker(), "--save", dir.path().string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // rows, cols, pixels: 10 × 20 cells
  const winsize size = c.large ? winsize{60, 200, 2000, 1200} : winsize{40, 100, 1000, 800};
  PtyRun run(args, size, c.attributes.empty() ? nullptr : replies(c.attributes, c.kitty));
  ASSERT_TRUE(run.started());
  termios before{};
  tcgetattr(run.master(), &before);
  run.dialogue();
  const auto typed = Clock::now();
  // The screen opens black, then the pie comes.
  const auto have = [](std::size_t n) {
    return [n](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= n && picture_done(p[n - 1]);
    };
  };
  ASSERT_TRUE(run.pump(10, have(2))) << pictures(run.out()).size() << " pictures";
  const double took = std::chrono::duration<double>(Clock::now() - typed).count();
  EXPECT_LT(took, 1.0) << "the pie chart took " << took << " s to come";

  for (int chart = 0; chart < 2; ++chart) {
    SCOPED_TRACE(chart == 0 ? "pie" : "bar");
    const std::string picture = pictures(run.out()).at(static_cast<std::size_t>(chart) + 1);
    const graphics::Framebuffer& frame = fruit()[static_cast<std::size_t>(chart)];
    const bool has_sixel = picture.find("\x1bP") != std::string::npos;
    const bool has_kitty = picture.find("\x1b_Ga=T") != std::string::npos;
    EXPECT_EQ(has_sixel, c.shown == KindCase::kSixel);
    EXPECT_EQ(has_kitty, c.shown == KindCase::kKitty);
    if (c.shown == KindCase::kSixel) {
      EXPECT_EQ(sixel_mismatches(picture, frame), 0);
      EXPECT_EQ(graphics::test::decode_sixel(picture).width, 640 * c.scale);
    }
    if (c.shown == KindCase::kKitty) {
      EXPECT_EQ(kitty_mismatches(picture, frame, dir.path() / "shown.png"), 0);
      EXPECT_EQ(saved(dir.path() / "shown.png").width(), 640 * c.scale);
    }
    if (c.shown == KindCase::kCells) {
      const auto h = graphics::test::read_cells(picture, 100, 40);
      if (chart == 0) {
        expect_one_two_three(sectors(h));
        EXPECT_LT(box_filled(h, 4), 0.7) << "the blue sector";
      } else {
        harness::expect_bars_one_two_three(h);
        EXPECT_GT(box_filled(h, 4), 0.9) << "the blue bar";
        EXPECT_GT(h.count(11), 60) << "the yellow axes";
      }
    }
    run.mark();
    run.type(" ");
    if (chart == 0) {
      ASSERT_TRUE(
          run.pump(5, [&](const std::string&) { return fs::exists(dir.path() / "bar.png"); }));
      ASSERT_TRUE(run.pump(5, have(3)));
    }
  }
  EXPECT_EQ(run.finish(5), 0);
  EXPECT_TRUE(run.out().ends_with(kLeaveScreen) ||
              run.out().find(kLeaveScreen, run.out().size() - 40) != std::string::npos);
  termios after{};
  tcgetattr(run.master(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(saved(dir.path() / "pie.png").pixels(), fruit()[0].pixels());
  EXPECT_EQ(saved(dir.path() / "bar.png").pixels(), fruit()[1].pixels());
}

// clang-format off
const KindCase kKinds[] = {
    {"silent", {}, "", false, KindCase::kCells},
    {"plain", {}, "\x1b[?62;22c", false, KindCase::kCells},
    {"sixel", {}, "\x1b[?63;1;2;4;6;9;15;22c", false, KindCase::kSixel},
    {"kitty", {}, "\x1b[?62;22c", true, KindCase::kKitty},
    {"forced_cells", {"--terminal=cells"}, "\x1b[?63;4c", true, KindCase::kCells},
    {"forced_sixel", {"--terminal=sixel"}, "", false, KindCase::kSixel},
    {"forced_kitty", {"--terminal=kitty"}, "", false, KindCase::kKitty},
    // Doubled where the terminal takes it; capped at xterm's 1000 x 1000
    // where it does not say.
    {"sixel_doubled", {}, "\x1b[?2;0;4096;4096S\x1b[?63;4c", false, KindCase::kSixel, true, 2},
    {"sixel_unsaid_most", {}, "\x1b[?63;4c", false, KindCase::kSixel, true, 1},
    {"kitty_doubled", {}, "\x1b[?62;22c", true, KindCase::kKitty, true, 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKinds, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class TerminalWays : public testing::Test {
 protected:
  void start(PtyRun& run) {
    ASSERT_TRUE(run.started());
    tcgetattr(run.master(), &before_);
    run.dialogue();
    ASSERT_TRUE(run.wait_for(kEnterScreen));
    ASSERT_TRUE(run.pump(5, picture_done));
  }
  void expect_restored(PtyRun& run) {
    EXPECT_NE(run.out().find(kLeaveScreen, run.out().rfind(kEnterScreen)), std::string::npos);
    termios after{};
    tcgetattr(run.master(), &after);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
  }
  termios before_{};
};

TEST_F(TerminalWays, SignalsEndTheWaitWithTheScreenRestored) {
  const struct {
    int signo;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signo));
    PtyRun run({harness::chartmaker()}, winsize{30, 100, 0, 0});
    start(run);
    if (c.signo == SIGINT) {
      run.type("\x03");  // Ctrl+C, as the terminal turns it into SIGINT
    } else {
      kill(run.pid(), c.signo);
    }
    EXPECT_EQ(run.finish(5), c.status);
    expect_restored(run);
  }
}

TEST_F(TerminalWays, AResizeRedrawsAtTheNewSize) {
  PtyRun run({harness::chartmaker()}, winsize{24, 80, 0, 0});
  start(run);
  const auto small = graphics::test::read_cells(last_picture(run.out()), 200, 60);
  run.mark();
  const winsize bigger{60, 200, 0, 0};
  ASSERT_EQ(ioctl(run.master(), TIOCSWINSZ, &bigger), 0);  // the kernel sends SIGWINCH
  ASSERT_TRUE(run.wait_for("\x1b[2J"));
  ASSERT_TRUE(run.pump(5, picture_done));
  const auto large = graphics::test::read_cells(last_picture(run.out()), 200, 60);
  const Sectors s0 = sectors(small), s1 = sectors(large);
  EXPECT_GT(s1.cyan, 4 * s0.cyan) << "a larger pie for a larger terminal";
  expect_one_two_three(s1);
  run.type("  ");
  EXPECT_EQ(run.finish(5), 0);
}

TEST_F(TerminalWays, TheTerminalGoingAwayEndsTheProgram) {
  PtyRun run({harness::chartmaker()}, winsize{30, 100, 0, 0});
  start(run);
  run.hang_up();
  const int status = run.finish(5);
  EXPECT_TRUE(status == 129 || status == 1) << "status " << status;
}

TEST(TerminalRefusal, PipesWithoutADisplayNameBothWaysOut) {
  const harness::Result r = harness::run({harness::chartmaker()}, "Fruit\n3\n",
                                         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--terminal"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--save"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "nothing is asked";
  const harness::Result forced = harness::run({harness::chartmaker(), "--terminal"}, "Fruit\n3\n");
  EXPECT_EQ(forced.status, 1);
  EXPECT_NE(forced.err.find("--terminal needs a terminal"), std::string::npos) << forced.err;
}

}  // namespace
