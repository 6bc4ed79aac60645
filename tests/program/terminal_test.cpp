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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/program/chartcells.h"
#include "tests/program/harness.h"
#include "tests/program/ptyrun.h"
#include "tests/screens/terminal/termdecode.h"

namespace {
namespace fs = std::filesystem;
using harness::box_filled;
using harness::expect_one_two_three;
using harness::PtyRun;
using harness::sectors;
using harness::Sectors;
using Clock = std::chrono::steady_clock;

constexpr const char* kEnterScreen = "\x1b[?1049h";
constexpr const char* kLeaveScreen = "\x1b[?25h\x1b[?1049l";

const std::vector<graphics::Framebuffer>& fruit() {
  static const auto frames = harness::draw_charts({"Fruit", "apple", "pear", "plum"}, {10, 20, 30});
  return frames;
}

// Replies to the attributes request (and the kitty query) as one kind of
// terminal does; kitty also tells its name (XTVERSION), which the others
// let pass as a terminal that does not know it does, unless `version` is
// given.
std::function<std::string(const std::string&)> replies(const std::string& attributes, bool kitty,
                                                       std::string version = {}) {
  if (kitty && version.empty()) version = "kitty(0.26.5)";
  return [attributes, kitty, version](const std::string& piece) {
    std::string r;
    if (!version.empty() && piece.find("\x1b[>0q") != std::string::npos) {
      r += "\x1bP>|" + version + "\x1b\\";
    }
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
  // The screen opens black, then the pie comes. (That a silent terminal
  // costs only the query's limit is Queries' to check, not a wall clock's
  // on a loaded machine.)
  const auto have = [](std::size_t n) {
    return [n](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= n && picture_done(p[n - 1]);
    };
  };
  ASSERT_TRUE(run.pump(10, have(2))) << pictures(run.out()).size() << " pictures";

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
  // What it wrote last may still be on its way from the pseudo-terminal.
  run.pump(2, [](const std::string& o) { return o.ends_with(kLeaveScreen); });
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

// Terminals that answer late, wrongly or with absurd sizes, and a stop in
// the middle of an image: whatever they do, the charts wait for two real
// keys, the run ends with status 0, the settings are as before and the
// main screen is back.
struct HostileCase {
  const char* name;
  std::vector<std::string> options;
  winsize size;
  std::string reply;  // sent once the attributes are asked
  double delay;       // that many seconds after the question
  enum { kCells, kSixel, kKitty } shown;
  bool stop_mid_image = false;  // stop reading, Ctrl+Z, read again, fg
  std::string rest = {};        // the reply's rest, cut off by the link:
  double rest_delay = 0;        // that many seconds after the question
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileTerminals : public testing::TestWithParam<HostileCase> {};

// Where the first image in s from `from` ends (just past its ST), npos when
// it has not come whole.
std::size_t image_end(const std::string& s, std::size_t from) {
  const std::size_t sixel = s.find("\x1bP", from);
  const std::size_t kitty = s.find("\x1b_Ga=T", from);
  if (sixel == std::string::npos && kitty == std::string::npos) return std::string::npos;
  if (sixel < kitty) {
    const std::size_t st = s.find("\x1b\\", sixel);
    return st == std::string::npos ? st : st + 2;
  }
  const std::size_t last = s.find("m=0;", kitty);
  const std::size_t st = last == std::string::npos ? last : s.find("\x1b\\", last);
  return st == std::string::npos ? st : st + 2;
}

TEST_P(HostileTerminals, ChartsWaitForTwoRealKeysAndTheTerminalIsRestored) {
  const HostileCase& c = GetParam();
  harness::TempDir dir;
  std::vector<std::string> args = {harness::chartmaker(), "--save", dir.path().string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  PtyRun run(args, c.size, nullptr, c.stop_mid_image);
  ASSERT_TRUE(run.started());
  termios before{};
  ASSERT_EQ(tcgetattr(run.master(), &before), 0);
  run.dialogue();
  const auto asked = Clock::now();
  if (!c.reply.empty()) {
    ASSERT_TRUE(run.wait_for("\x1b[c")) << "the attributes are asked";
    run.type_later(c.delay, c.reply);
    if (!c.rest.empty()) run.type_later(c.rest_delay, c.rest);
  }
  const auto have = [](std::size_t n) {
    return [n](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= n && picture_done(p[n - 1]);
    };
  };
  if (c.stop_mid_image) {
    // The black screen whole, then the pie's image begun: stop reading.
    ASSERT_TRUE(run.pump(10, have(1)));
    ASSERT_TRUE(run.pump(10, [](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= 2 && (p[1].find("\x1bP") != std::string::npos ||
                               p[1].find("\x1b_Ga=T") != std::string::npos);
    }));
    run.pause_reading(true);
    run.pump(0.3, [](const std::string&) { return false; });
    run.type("\x1a");  // Ctrl+Z
    run.pump(0.5, [](const std::string&) { return false; });
    run.pause_reading(false);
    // The stop leaves the screen after the image, and fg brings it back.
    const std::size_t pie = run.out().rfind("\x1b[H\x1b[2J");
    ASSERT_TRUE(run.pump(10, [&](const std::string& o) {
      return o.find(kLeaveScreen, pie) != std::string::npos;
    })) << "the stop did not leave the screen";
    const std::size_t leave = run.out().find(kLeaveScreen, pie);
    const std::size_t end = image_end(run.out(), pie);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GE(leave, end) << "the leave bytes landed inside the image";
    ASSERT_TRUE(run.wait_for(kEnterScreen)) << "fg did not bring the charts back";
    run.mark();
    ASSERT_TRUE(run.pump(10, [&](const std::string& o) {
      return o.find(kEnterScreen, leave) != std::string::npos &&
             image_end(o, o.find(kEnterScreen, leave)) != std::string::npos;
    })) << "the chart was not drawn again";
  } else {
    ASSERT_TRUE(run.pump(20, have(2))) << pictures(run.out()).size() << " pictures";
  }
  // Past the latest reply: the charts must still wait.
  const double wait_until = std::max({c.delay, c.rest_delay, 0.0}) + 0.8;
  run.pump(std::max(0.0, wait_until - std::chrono::duration<double>(Clock::now() - asked).count()),
           [](const std::string&) { return false; });
  EXPECT_FALSE(fs::exists(dir.path() / "bar.png")) << "the pie chart's wait ended without a key";
  EXPECT_EQ(run.finish(0.01), -1) << "ended without a key";

  const std::string picture = pictures(run.out()).at(1);
  const bool has_sixel = picture.find("\x1bP") != std::string::npos;
  const bool has_kitty = picture.find("\x1b_Ga=T") != std::string::npos;
  EXPECT_EQ(has_sixel, c.shown == HostileCase::kSixel);
  EXPECT_EQ(has_kitty, c.shown == HostileCase::kKitty);
  if (has_sixel) {
    EXPECT_EQ(sixel_mismatches(picture, fruit()[0]), 0);
    EXPECT_LE(graphics::test::decode_sixel(picture).width, 8 * 640);
  }
  if (has_kitty) {
    EXPECT_EQ(kitty_mismatches(picture, fruit()[0], dir.path() / "shown.png"), 0);
    EXPECT_LE(saved(dir.path() / "shown.png").width(), 8 * 640);
  }
  EXPECT_LT(run.out().size(), 16u << 20) << "the output is bounded";

  run.type(" ");
  ASSERT_TRUE(run.pump(20, [&](const std::string&) { return fs::exists(dir.path() / "bar.png"); }));
  run.pump(0.3, [](const std::string&) { return false; });
  EXPECT_EQ(run.finish(0.01), -1) << "one key ended both charts";
  run.type(" ");
  EXPECT_EQ(run.finish(20), 0);
  // What it wrote last may still be on its way from the pseudo-terminal.
  run.pump(2, [](const std::string& o) {
    return o.find(kLeaveScreen, o.rfind(kEnterScreen)) != std::string::npos;
  });
  const std::string& out = run.out();
  EXPECT_NE(out.find(kLeaveScreen, out.rfind(kEnterScreen)), std::string::npos)
      << "the main screen is not back";
  termios after{};
  ASSERT_EQ(tcgetattr(run.master(), &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
}

const winsize kNoPixels{40, 100, 0, 0};
const std::string kSixelReply = "\x1b[?63;1;2;4;6;9;15;22c";
const std::string kKittyReply = "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c";
const std::string kHuge = "\x1b[4;999999;999999t";

// clang-format off
const HostileCase kHostile[] = {
    {"reply_at_0s", {}, kNoPixels, kSixelReply, 0, HostileCase::kSixel},
    // After the limit: cells, and the reply no key.
    {"reply_at_0_3s", {}, kNoPixels, kSixelReply, 0.3, HostileCase::kCells},
    {"reply_at_0_6s", {}, kNoPixels, kSixelReply, 0.6, HostileCase::kCells},
    {"reply_at_1_5s", {}, kNoPixels, kSixelReply, 1.5, HostileCase::kCells},
    {"kitty_reply_at_1_5s", {}, kNoPixels, kKittyReply + "\x1b[4;800;1000t", 1.5, HostileCase::kCells},
    {"garbage", {}, kNoPixels,
     "\x1b[?;;;;;99999999999999999c\x1b[4;-1;t\x1b_G\x1b\x1b[?2;0;0;0S\x1bP\x1b\\\x1b]\x07\x1b[>0;0;0c", 0,
     HostileCase::kCells},
    {"partial_reply", {}, kNoPixels, "\x1b[?62;4", 0, HostileCase::kCells},
    {"partial_kitty_reply", {}, kNoPixels, "\x1b_Gi=31;O", 0, HostileCase::kCells},
    // Begun in time, cut by the link, the rest late: thrown away, no key.
    {"reply_cut_after_escape", {}, kNoPixels, "\x1b", 0, HostileCase::kCells, false,
     kSixelReply.substr(1), 0.5},
    {"reply_cut_after_escape_0_7s", {}, kNoPixels, "\x1b", 0, HostileCase::kCells, false,
     kSixelReply.substr(1), 0.7},
    {"reply_cut_before_4c_0_3s", {}, kNoPixels, "\x1b[?63;1;2;", 0, HostileCase::kCells, false,
     "4c", 0.3},
    {"reply_cut_before_4c_0_7s", {}, kNoPixels, "\x1b[?63;1;2;", 0, HostileCase::kCells, false,
     "4c", 0.7},
    {"kitty_reply_cut_0_7s", {}, kNoPixels, "\x1b_Gi=31;O", 0, HostileCase::kCells, false,
     "K\x1b\\\x1b[?62;22c", 0.7},
    // Bytes no reply holds inside one: thrown away whole, no key.
    {"nul_inside_reply", {}, kNoPixels, std::string("\x1b[?63;1;2;") + '\0' + "4c", 0,
     HostileCase::kCells},
    {"ff_inside_reply", {}, kNoPixels, "\x1b[?63;1;2;\xff" "4c", 0, HostileCase::kCells},
    {"kitty_999999_pixels", {}, kNoPixels, kHuge + kKittyReply, 0, HostileCase::kKitty},
    {"sixel_999999_pixels", {}, kNoPixels,
     kHuge + "\x1b[?2;0;99999999;99999999S" + kSixelReply, 0, HostileCase::kSixel},
    {"kernel_65535_pixels", {}, winsize{40, 100, 65535, 65535}, kKittyReply, 0,
     HostileCase::kKitty},
    {"ctrl_z_mid_kitty", {}, kNoPixels, kHuge + kKittyReply, 0, HostileCase::kKitty, true},
    {"ctrl_z_mid_sixel", {}, kNoPixels,
     kHuge + "\x1b[?2;0;99999999;99999999S" + kSixelReply, 0, HostileCase::kSixel, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Terminals, HostileTerminals, testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// What each kind asks before the charts take the screen: detection all
// it may need, a forced kind only what it needs, cells nothing; inside
// tmux or GNU screen, which take the kitty query for a title or a status
// line, detection leaves that one out.
TEST(TerminalQueries, AForcedKindAsksOnlyWhatItNeeds) {
  const std::string kKittyQuery = "\x1b_Gi=31,";
  const std::string kSixelQuery = "\x1b[?2;1S";
  const std::string kAreaQuery = "\x1b[14t";
  const struct {
    const char* name;
    std::vector<std::string> options;
    winsize size;
    bool kitty, sixel, area;
    std::vector<std::string> env = {};
  } cases[] = {
      {"detection", {}, winsize{40, 100, 0, 0}, true, true, true},
      {"detection, pixels known", {}, winsize{40, 100, 1000, 800}, true, true, false},
      {"sixel", {"--terminal=sixel"}, winsize{40, 100, 0, 0}, false, true, true},
      {"sixel, pixels known",
       {"--terminal=sixel"},
       winsize{40, 100, 1000, 800},
       false,
       true,
       false},
      {"kitty", {"--terminal=kitty"}, winsize{40, 100, 0, 0}, false, false, true},
      {"kitty, pixels known",
       {"--terminal=kitty"},
       winsize{40, 100, 1000, 800},
       false,
       false,
       false},
      {"cells", {"--terminal=cells"}, winsize{40, 100, 0, 0}, false, false, false},
      {"detection in tmux",
       {},
       winsize{40, 100, 0, 0},
       false,
       true,
       true,
       {"TMUX=/tmp/tmux-0/default,1,0"}},
      {"detection in GNU screen",
       {},
       winsize{40, 100, 0, 0},
       false,
       true,
       true,
       {"STY=1.pts-0.host"}},
      {"detection, TERM of tmux",
       {},
       winsize{40, 100, 0, 0},
       false,
       true,
       true,
       {"TERM=tmux-256color"}},
      {"detection, TERM of screen",
       {},
       winsize{40, 100, 0, 0},
       false,
       true,
       true,
       {"TERM=screen.xterm-256color"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {harness::chartmaker()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    PtyRun run(args, c.size, replies("\x1b[?62;4c", false), false, c.env);
    ASSERT_TRUE(run.started());
    run.dialogue();
    run.mark();
    ASSERT_TRUE(run.wait_for(kEnterScreen));
    const std::string asked = run.since_mark().substr(0, run.since_mark().find(kEnterScreen));
    EXPECT_EQ(asked.find(kKittyQuery) != std::string::npos, c.kitty);
    EXPECT_EQ(asked.find(kSixelQuery) != std::string::npos, c.sixel);
    EXPECT_EQ(asked.find(kAreaQuery) != std::string::npos, c.area);
    EXPECT_EQ(asked.find("\x1b[c") != std::string::npos, c.kitty || c.sixel || c.area)
        << "the attributes close any question, and only one";
    run.type("  ");
    EXPECT_EQ(run.finish(10), 0);
  }
}

// A signal while the terminal is being asked: a resize must not cost the
// answers (the sixel terminal would get cells); a stop waits for them, so
// that they are neither echoed on the shell's screen nor left for the
// shell to read, and a job continued in the background (bg) leaves the
// shell's screen alone.
TEST(TerminalQueries, ASignalWhileAskingLosesNoAnswer) {
  const struct {
    const char* name;
    bool resize;  // else Ctrl+Z
    PtyRun::AfterStop after_stop;
  } cases[] = {
      {"resize", true, PtyRun::AfterStop::kFg},
      {"ctrl_z_then_fg", false, PtyRun::AfterStop::kFg},
      {"ctrl_z_then_bg", false, PtyRun::AfterStop::kBg},
  };
  const std::string reply = "\x1b[4;800;1000t" + kSixelReply;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool bg = !c.resize && c.after_stop == PtyRun::AfterStop::kBg;
    PtyRun run({harness::chartmaker()}, kNoPixels, nullptr, !c.resize, {}, c.after_stop);
    ASSERT_TRUE(run.started());
    run.dialogue();
    ASSERT_TRUE(run.wait_for("\x1b[c"));
    const pid_t job = tcgetpgrp(run.master());
    if (c.resize) {
      const winsize other{41, 100, 0, 0};
      ASSERT_EQ(ioctl(run.master(), TIOCSWINSZ, &other), 0);  // the kernel sends SIGWINCH
    } else {
      run.type("\x1a");
    }
    run.type_later(0.05, reply);
    if (bg) {
      run.pump(1.5, [](const std::string&) { return false; });
      EXPECT_EQ(run.out().find(kEnterScreen), std::string::npos)
          << "the charts took the screen from the shell";
      run.hang_up();
      EXPECT_EQ(run.finish(5), 1);
    } else {
      ASSERT_TRUE(run.pump(10, [](const std::string& o) {
        return o.find(kEnterScreen) != std::string::npos && picture_done(o);
      }));
      EXPECT_NE(last_picture(run.out()).find("\x1bP"), std::string::npos) << "no sixel image";
      run.type("  ");
      EXPECT_EQ(run.finish(10), 0);
    }
    kill(-job, SIGKILL);  // still there: not to outlive the test
    EXPECT_EQ(run.out().find(kSixelReply.substr(2)), std::string::npos) << "the answer was echoed";
  }
}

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
    // What it wrote last may still be on its way from the pseudo-terminal.
    run.pump(2, [](const std::string& o) {
      return o.find(kLeaveScreen, o.rfind(kEnterScreen)) != std::string::npos;
    });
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

// A terminal that stops reading in the middle of an image (a stalled
// link, a hung emulator) must not keep a signal from ending the program:
// the rest of the image and the leave bytes are not worth hanging for,
// and the settings come back all the same.
TEST_F(TerminalWays, ASignalEndsItWhileTheTerminalReadsNothing) {
  const std::string most = "\x1b[?2;0;8000;8000S";
  for (const int signo : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signo));
    // 20 × 50 pixel cells: the pie at 6 times its size, far more than the
    // pseudo-terminal holds.
    PtyRun run({harness::chartmaker(), "--terminal=sixel"}, winsize{100, 200, 4000, 5000},
               replies(most + kSixelReply, false));
    ASSERT_TRUE(run.started());
    termios before{};
    ASSERT_EQ(tcgetattr(run.master(), &before), 0);
    run.dialogue();
    ASSERT_TRUE(run.pump(10, [](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= 2 && p[1].find("\x1bP") != std::string::npos;
    }));
    run.pause_reading(true);
    run.pump(0.5, [](const std::string&) { return false; });
    kill(run.pid(), signo);
    EXPECT_EQ(run.finish(5), 128 + signo);
    termios after{};
    ASSERT_EQ(tcgetattr(run.master(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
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

// A sixel terminal whose pixels the kernel does not know and whose largest
// image is its window (as foot answers): after each resize the picture
// fits the new window, at the largest whole scale or shrunk, so what the
// terminal told of its pixels is asked again.
TEST_F(TerminalWays, AResizeAsksASixelTerminalItsPixelsAgain) {
  constexpr int kCellW = 10, kCellH = 20;
  auto size = std::make_shared<winsize>(winsize{40, 100, 0, 0});
  const auto answer = [size](const std::string& piece) {
    const std::string w = std::to_string(size->ws_col * kCellW);
    const std::string h = std::to_string(size->ws_row * kCellH);
    std::string r;
    if (piece.find("\x1b[?2;1S") != std::string::npos) r += "\x1b[?2;0;" + w + ";" + h + "S";
    if (piece.find("\x1b[14t") != std::string::npos) r += "\x1b[4;" + h + ";" + w + "t";
    if (piece.find("\x1b[c") != std::string::npos) r += "\x1b[?63;1;2;4;6;9;15;22c";
    return r;
  };
  PtyRun run({harness::chartmaker()}, *size, answer);
  start(run);
  // The black screen first, then the pie.
  ASSERT_TRUE(
      run.pump(5, [](const std::string& o) { return pictures(o).size() >= 2 && picture_done(o); }));
  const struct {
    unsigned short cols, rows;
    int scale;  // 0: shrunk
  } steps[] = {{100, 40, 1}, {140, 60, 2}, {50, 20, 0}, {100, 40, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.cols) + "x" + std::to_string(step.rows));
    if (step.cols != size->ws_col) {
      *size = winsize{step.rows, step.cols, 0, 0};
      run.mark();
      ASSERT_EQ(ioctl(run.master(), TIOCSWINSZ, size.get()), 0);
      ASSERT_TRUE(run.wait_for("\x1b[2J"));
      ASSERT_TRUE(run.pump(10, picture_done));
    }
    const auto image = graphics::test::decode_sixel(last_picture(run.out()));
    ASSERT_TRUE(image.ok) << image.error;
    // The last row stays free: a sixel image on it scrolls the screen.
    EXPECT_LE(image.width, step.cols * kCellW);
    EXPECT_LE(image.height, (step.rows - 1) * kCellH);
    if (step.scale > 0) {
      EXPECT_EQ(image.width, 640 * step.scale);
      EXPECT_EQ(image.height, 480 * step.scale);
    }
  }
  run.type("  ");
  EXPECT_EQ(run.finish(5), 0);
}

// A multiplexer the environment does not tell (TMUX and STY unset, TERM
// xterm-256color, as after ssh from a tmux pane): the first round's
// answers must keep the kitty query (an APC string, a title to tmux) from
// going out at all. A terminal that shows none is asked, and kitty found.
TEST(TerminalQueries, NoKittyQueryWhereTheAnswersShowAMultiplexer) {
  const struct {
    const char* name;
    std::string attributes, version;
    bool kitty;
  } cases[] = {
      {"tmux 3.3a", "\x1b[?1;2c", "tmux 3.3a", false},
      {"tmux's name, VT220 attributes", "\x1b[?62;4c", "tmux 3.3a", false},
      {"GNU screen: a VT100, no name", "\x1b[?1;2c", "", false},
      {"xterm", "\x1b[?63;1;2;4;6;9;15;22c", "XTerm(379)", true},
      {"no name, VT220 line", "\x1b[?62;4c", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run({harness::chartmaker()}, winsize{40, 100, 1000, 800},
               replies(c.attributes, false, c.version), false, {"TERM=xterm-256color"});
    ASSERT_TRUE(run.started());
    run.dialogue();
    run.mark();
    ASSERT_TRUE(run.wait_for(kEnterScreen));
    const std::string asked = run.since_mark().substr(0, run.since_mark().find(kEnterScreen));
    EXPECT_NE(asked.find("\x1b[>0q"), std::string::npos) << "the name is asked";
    EXPECT_EQ(asked.find("\x1b_G") != std::string::npos, c.kitty);
    run.type("  ");
    EXPECT_EQ(run.finish(10), 0);
    EXPECT_EQ(run.out().find("\x1b_G") != std::string::npos, c.kitty) << "no APC string at all";
  }
}

// What the terminal let pass unanswered the first time is not understood
// there: a resize asks it again no more (a sixel terminal that answers
// neither its largest image nor its pixels), and draws all the same.
TEST_F(TerminalWays, AResizeAsksNothingTheTerminalLetPass) {
  winsize size{40, 100, 0, 0};
  PtyRun run({harness::chartmaker(), "--terminal=sixel"}, size,
             replies("\x1b[?63;1;2;4;6;9;15;22c", false));
  run.mark();
  start(run);
  ASSERT_NE(run.since_mark().find("\x1b[?2;1S\x1b[14t"), std::string::npos) << "asked once";
  run.mark();
  size = winsize{60, 140, 0, 0};
  ASSERT_EQ(ioctl(run.master(), TIOCSWINSZ, &size), 0);
  ASSERT_TRUE(run.wait_for("\x1b[2J"));
  ASSERT_TRUE(run.pump(10, picture_done));
  EXPECT_EQ(run.since_mark().find("\x1b[?2;1S"), std::string::npos);
  EXPECT_EQ(run.since_mark().find("\x1b[14t"), std::string::npos);
  EXPECT_EQ(run.since_mark().find("\x1b[c"), std::string::npos);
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

// A job sent to the background (Ctrl+Z, bg) whose terminal is then closed
// gets no SIGHUP when the shell passes none on (a disowned job): its wait
// must still see the terminal gone and end, not wait for ever for a key.
TEST_F(TerminalWays, TheTerminalGoingAwayEndsItInTheBackgroundToo) {
  PtyRun run({harness::chartmaker()}, winsize{30, 100, 0, 0}, nullptr, true, {},
             PtyRun::AfterStop::kBg);
  start(run);
  const pid_t job = tcgetpgrp(run.master());
  ASSERT_GT(job, 0);
  run.type("\x1a");  // Ctrl+Z; the shell then continues it behind itself
  ASSERT_TRUE(run.wait_for(kLeaveScreen));
  ASSERT_TRUE(run.pump(5, [&](const std::string&) { return tcgetpgrp(run.master()) != job; }));
  run.pump(0.5, [](const std::string&) { return false; });  // back in its wait
  run.hang_up();
  const int status = run.finish(5);
  kill(-job, SIGKILL);  // still there: not to outlive the test
  EXPECT_EQ(status, 1) << "status " << status;
}

// Started by setsid, the terminal is the program's without being its
// controlling one: no job control, so it is always in front. The keys
// must still be read without echo and the settings restored on the way
// out, by the last key or a signal.
TEST_F(TerminalWays, ATerminalThatIsNotTheControllingOneIsStillUsed) {
  const std::string setsid = harness::find_program("setsid");
  if (setsid.empty()) GTEST_SKIP() << "no setsid";
  for (const int signo : {0, SIGTERM}) {
    SCOPED_TRACE(signo == 0 ? "keys" : strsignal(signo));
    PtyRun run({setsid, "-w", harness::chartmaker()}, winsize{30, 100, 0, 0});
    start(run);
    if (signo == 0) {
      run.type("x");
      run.pump(0.5, [](const std::string&) { return false; });
      run.type("y");
      EXPECT_EQ(run.finish(5), 0);
    } else {
      // setsid -w waits for its child, the program.
      std::string children;
      const std::string task =
          "/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid()) + "/children";
      std::getline(std::ifstream(task), children);
      const pid_t program = std::atoi(children.c_str());
      ASSERT_GT(program, 0);
      kill(program, signo);
      // setsid tells a child's death by a signal as the signal's number.
      const int status = run.finish(5);
      EXPECT_TRUE(status == signo || status == 128 + signo) << "status " << status;
    }
    EXPECT_EQ(run.out().find("xy"), std::string::npos) << "the keys were echoed";
    expect_restored(run);
    kill(run.pid(), SIGKILL);
  }
}

TEST_F(TerminalWays, ASplitReplyIsNoKeyAndALoneEscapeIsOne) {
  harness::TempDir dir;
  PtyRun run({harness::chartmaker(), "--save", dir.path().string()}, winsize{30, 100, 0, 0});
  start(run);
  const auto idle = [](const std::string&) { return false; };
  run.type("\x1b[?6");  // a late reply, split by the link
  run.pump(0.2, idle);
  run.type("2;4c");
  run.pump(0.8, idle);
  EXPECT_FALSE(fs::exists(dir.path() / "bar.png")) << "the reply's bytes were taken as keys";
  run.type("\x1b");  // Escape, and nothing after it
  EXPECT_TRUE(run.pump(5, [&](const std::string&) { return fs::exists(dir.path() / "bar.png"); }))
      << "Escape alone is no key";
  run.pump(0.3, idle);
  EXPECT_EQ(run.finish(0.01), -1) << "Escape gave more than one key";
  run.type("x");
  EXPECT_EQ(run.finish(5), 0);
  expect_restored(run);
}

// Ctrl+Z in the middle of an answer, then fg: the terminal drops the
// half-typed line and the shell writes over the screen, so the question
// comes again, and the answer typed after it is the one kept. On a loaded
// machine the stop can come after the prompt is out but before the read
// that follows it has begun; the preload holds every such gap open.
TEST(TerminalDialogue, AStopMidAnswerAsksAgainAfterFg) {
  const struct {
    const char* name;
    std::size_t line;    // the answer interrupted, in harness::kFruitLines
    const char* prompt;  // the prompt's line that must come again
    bool loaded;         // the stop before the read begins
  } cases[] = {
      {"title", 0, "Title of chart?...", false},
      {"count", 1, " Total no. of values? ( < 8)...", false},
      {"item", 3, "2)...", false},
      {"title, before the read", 0, "Title of chart?...", true},
      {"item, before the read", 3, "2)...", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::TempDir dir;
    std::vector<std::string> env;
    if (c.loaded) {
      env.push_back(std::string("LD_PRELOAD=") + SLOW_TTY_READ_PATH);
      // A sanitizer's runtime wants to come first; the preload only waits.
      const char* asan = std::getenv("ASAN_OPTIONS");
      env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                    ":verify_asan_link_order=0");
    }
    PtyRun run({harness::chartmaker(), "--no-window", "--save", dir.path().string()},
               winsize{30, 100, 0, 0}, nullptr, /*job_control=*/true, env);
    ASSERT_TRUE(run.started());
    const char* prompts[] = {"Title of chart?...", "( < 8)...", "1)...", "2)...", "3)..."};
    for (std::size_t k = 0; k < harness::kFruitLines.size(); ++k) {
      ASSERT_TRUE(run.wait_for(prompts[k])) << run.out();
      if (k == c.line) {
        run.mark();
        run.type("xy\x1a");  // half an answer, then Ctrl+Z
        ASSERT_TRUE(run.wait_for(c.prompt)) << "not asked again after fg:\n" << run.out();
        EXPECT_EQ(run.since_mark().find("xy", run.since_mark().find(c.prompt)), std::string::npos)
            << "the dropped text shown as if kept";
      }
      run.mark();
      run.type(harness::kFruitLines[k] + "\r");
    }
    ASSERT_EQ(run.finish(10), 0) << run.out();
    const std::vector<graphics::Framebuffer>& want = fruit();
    const char* files[] = {"pie.png", "bar.png"};
    for (int i = 0; i < 2; ++i) {
      graphics::Framebuffer frame;
      std::string why;
      ASSERT_TRUE(harness::read_saved_png(dir.path() / files[i], frame, why)) << why;
      EXPECT_EQ(harness::compare(frame, want[static_cast<std::size_t>(i)]).count, 0) << files[i];
    }
  }
}

// A pseudo-terminal that nobody sized (0 x 0, as on a serial line or under
// script(1) from such a one): the chart takes the size the terminal tells
// where the cursor can go, else COLUMNS and LINES, else 80 x 24, and never
// one cell.
TEST(TerminalSize, UnknownToTheKernelFromTheTerminalTheEnvironmentOrAPage) {
  const struct {
    const char* name;
    bool reports;  // answers the cursor position, as 30 rows of 100
    std::vector<std::string> env;
    int cols, rows;
  } cases[] = {
      {"the terminal's report", true, {"COLUMNS=120", "LINES=40"}, 100, 30},
      {"COLUMNS and LINES", false, {"COLUMNS=120", "LINES=40"}, 120, 40},
      {"a page", false, {"COLUMNS=junk", "LINES=40"}, 80, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool reports = c.reports;
    PtyRun run(
        {harness::chartmaker(), "--terminal=cells"}, winsize{0, 0, 0, 0},
        [reports](const std::string& piece) -> std::string {
          if (piece.find("\x1b[c") == std::string::npos) return "";
          return (reports && piece.find("\x1b[6n") != std::string::npos ? "\x1b[30;100R" : "") +
                 std::string("\x1b[?62c");
        },
        false, c.env);
    ASSERT_TRUE(run.started());
    run.dialogue();
    ASSERT_TRUE(run.pump(5, picture_done)) << run.out();
    run.pump(0.5, [](const std::string&) { return false; });  // the rest of it
    const auto cells = graphics::test::read_cells(last_picture(run.out()), 200, 60);
    int x1 = -1, y1 = -1, y0 = cells.rows;
    for (int y = 0; y < cells.rows; ++y) {
      for (int x = 0; x < cells.cols; ++x) {
        if (cells.at(x, y) <= 0) continue;
        x1 = std::max(x1, x), y1 = std::max(y1, y), y0 = std::min(y0, y);
      }
    }
    EXPECT_LT(x1, c.cols) << "past the right edge";
    EXPECT_LT(y1 / 2, c.rows) << "past the bottom";
    EXPECT_GE((y1 - y0) / 2 + 1, c.rows * 4 / 5) << "the chart does not take the height";
    run.type("  ");
    EXPECT_EQ(run.finish(5), 0);
  }
}

// A display that was named but leads nowhere: the charts come in the
// terminal, and the user is told why no window came; with no display named
// at all (over SSH) the terminal is what was expected, and nothing is said.
TEST(TerminalFallback, SaysWhyOnlyWhereADisplayWasNamed) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "DISPLAY=:99999" : "no display");
    const std::vector<std::string> env =
        named ? std::vector<std::string>{"DISPLAY=:99999"} : std::vector<std::string>{};
    PtyRun run({harness::chartmaker(), "--terminal=cells"}, winsize{30, 100, 0, 0}, nullptr, false,
               env);
    // --terminal is asked for: no window is tried, so nothing to explain.
    ASSERT_TRUE(run.wait_for("Title of chart?...")) << run.out();
    EXPECT_EQ(run.out().find("cannot open a window"), std::string::npos) << run.out();
    run.type("\x03");
    run.finish(5);

    PtyRun fallback({harness::chartmaker()}, winsize{30, 100, 0, 0}, nullptr, false, env);
    ASSERT_TRUE(fallback.wait_for("Title of chart?...")) << fallback.out();
    const std::size_t note = fallback.out().find("cannot open a window (");
    if (named) {
      EXPECT_NE(note, std::string::npos) << fallback.out();
      EXPECT_NE(fallback.out().find("DISPLAY=:99999"), std::string::npos) << fallback.out();
      EXPECT_NE(fallback.out().find("showing the charts here"), std::string::npos)
          << fallback.out();
    } else {
      EXPECT_EQ(note, std::string::npos) << fallback.out();
    }
    fallback.dialogue();
    ASSERT_TRUE(fallback.wait_for("\x1b[?1049h")) << "the charts in the terminal";
    fallback.type("x");
    fallback.type("y");
    EXPECT_EQ(fallback.finish(10), 0);
  }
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

// A terminal that stalls (reads nothing), has its output stopped (Ctrl+S)
// or is cut off in the middle of an image, with stops, ends and faults
// meanwhile: whatever comes, the program ends in time with the status the
// case gives, its settings are back, and what the terminal reads, once it
// reads again (Ctrl+Q, or the stall over, after the program has ended),
// is whole: every image string closed, then the main screen and the cursor
// back, and a message written meanwhile written again there.
struct FaultCase {
  const char* name;
  enum Step {
    kStall,  // stop reading the program's output
    kCtrlS,  // the terminal's output stopped, as the key does
    kCtrlZ,  // a stop from the keyboard
    kCtrlC,  // an interrupt from the keyboard
    kTerm,   // SIGTERM and SIGCONT to the program, as a shell's kill sends them
    kUsr1,   // a signal the program has no use for
    kAbort,  // a fault's signal
    kKeys,   // two keys: both charts done
  };
  std::vector<Step> steps;  // once the pie's image has begun (or is drawn)
  int status;               // as the shell reports it
  enum Picture { kSixel, kCells } picture = kSixel;
  enum Setup { kNone, kDirectoryAtPie, kFifoAtPie, kLittleMemory, kFourDescriptors } setup = kNone;
  const char* said = nullptr;  // a message that must follow the main screen's return
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TerminalFaults : public testing::TestWithParam<FaultCase> {};

// Empty when every image string in out is closed before any other escape
// comes, and the main screen is back after the last time it was taken;
// otherwise what is wrong.
std::string unwhole(const std::string& out) {
  for (const char* start : {"\x1bP", "\x1b_G"}) {
    for (std::size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
      const std::size_t next = out.find('\x1b', at + 1);
      if (next == std::string::npos || next + 1 >= out.size() || out[next + 1] != '\\') {
        return "an image string begun at byte " + std::to_string(at) + " is not closed";
      }
    }
  }
  const std::size_t enter = out.rfind(kEnterScreen);
  if (enter != std::string::npos && out.find(kLeaveScreen, enter) == std::string::npos) {
    return "the main screen and the cursor are not back";
  }
  return "";
}

// The address space the program has now and a few MiB more: room to ask
// the terminal, none for a picture thousands of pixels wide.
void limit_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  rlim_t kib = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) kib = std::stoul(line.substr(7));
  }
  ASSERT_GT(kib, 0u);
  const rlimit limit{(kib + 4096) << 10, (kib + 4096) << 10};
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, &limit, nullptr), 0) << strerror(errno);
}

// Only the standard descriptors, and no room for more once the dialogue
// is done: set then, so that the sanitizers' own start (which opens files)
// is not what fails.
void only_standard_descriptors() {
  for (int fd = 3; fd < 1024; ++fd) close(fd);
}

void limit_descriptors(pid_t pid) {
  const rlimit limit{4, 4};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0) << strerror(errno);
}

TEST_P(TerminalFaults, EndsInTimeAndLeavesTheTerminalWhole) {
  const FaultCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory alone is more than any such limit, and
  // its checks need descriptors of their own (UBSan's vptr check makes a
  // pipe, and reports any object as invalid without one).
  if (c.setup == FaultCase::kLittleMemory) GTEST_SKIP() << "an address-space limit under ASan";
  if (c.setup == FaultCase::kFourDescriptors) GTEST_SKIP() << "no descriptors for the sanitizers";
#endif
  harness::TempDir dir;
  std::vector<std::string> args = {harness::chartmaker(), "--save", dir.path().string()};
  args.push_back(c.picture == FaultCase::kSixel ? "--terminal=sixel" : "--terminal=cells");
  const fs::path pie = dir.path() / "pie.png";
  if (c.setup == FaultCase::kDirectoryAtPie) fs::create_directory(pie);
  // A FIFO that holds one page, whose reader takes one byte and goes: the
  // rest of the chart (an SVG, more than a page) meets a broken pipe.
  int fifo = -1;
  const fs::path svg = dir.path() / "pie.svg";
  if (c.setup == FaultCase::kFifoAtPie) {
    ASSERT_EQ(mkfifo(svg.c_str(), 0600), 0);
    args.insert(args.begin() + 3, {"--format", "svg"});
  }
  void (*prepare)() = c.setup == FaultCase::kFourDescriptors ? only_standard_descriptors : nullptr;
  // 20 × 50 pixel cells: the pie at 6 times its size, far more than the
  // pseudo-terminal holds.
  PtyRun run(args, winsize{100, 200, 4000, 5000},
             replies("\x1b[?2;0;8000;8000S" + kSixelReply, false), true, {}, PtyRun::AfterStop::kFg,
             prepare);
  ASSERT_TRUE(run.started());
  if (c.setup == FaultCase::kFifoAtPie) {
    // Opened once the program has started, so that no process of the run
    // holds the reading end.
    fifo = open(svg.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_GT(fcntl(fifo, F_SETPIPE_SZ, 4096), 0);
  }
  termios before{};
  ASSERT_EQ(tcgetattr(run.master(), &before), 0);
  run.dialogue([&] {
    if (c.setup == FaultCase::kLittleMemory) limit_memory(run.job());
    if (c.setup == FaultCase::kFourDescriptors) limit_descriptors(run.job());
  });
  if (c.setup == FaultCase::kFourDescriptors || c.setup == FaultCase::kLittleMemory) {
    // Nothing to wait for: it ends by itself.
  } else if (c.picture == FaultCase::kSixel) {
    ASSERT_TRUE(run.pump(10, [](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= 2 && p[1].find("\x1bP") != std::string::npos;
    })) << "the pie's image did not begin";
  } else if (fifo < 0) {
    ASSERT_TRUE(run.pump(10, [](const std::string& o) {
      const auto p = pictures(o);
      return p.size() >= 2 && picture_done(p[1]);
    })) << "the pie was not drawn";
  }
  bool stopped_output = false;
  for (const FaultCase::Step step : c.steps) {
    switch (step) {
      case FaultCase::kStall:
        run.pause_reading(true);
        break;
      case FaultCase::kCtrlS:
        run.type("\x13");
        stopped_output = true;
        break;
      case FaultCase::kCtrlZ:
        run.type("\x1a");
        break;
      case FaultCase::kCtrlC:
        run.type("\x03");
        break;
      case FaultCase::kTerm:
      case FaultCase::kUsr1:
      case FaultCase::kAbort:
        if (const pid_t job = run.job(); job > 0) {
          kill(job, step == FaultCase::kTerm   ? SIGTERM
                    : step == FaultCase::kUsr1 ? SIGUSR1
                                               : SIGABRT);
          kill(job, SIGCONT);
        }
        break;
      case FaultCase::kKeys:
        if (fifo >= 0) {
          EXPECT_TRUE(run.pump(10, [fifo](const std::string&) {
            pollfd wrote{fifo, POLLIN, 0};
            return poll(&wrote, 1, 0) == 1;
          })) << "nothing written to the FIFO";
          char byte;
          EXPECT_EQ(read(fifo, &byte, 1), 1);
          close(std::exchange(fifo, -1));
        }
        run.type(" ");
        run.pump(5, [&](const std::string& o) { return pictures(o).size() >= 3; });
        run.type(" ");
        break;
    }
    run.pump(0.3, [](const std::string&) { return false; });
  }
  // Ended while the terminal still reads nothing...
  const double limit = c.steps.empty() ? 10 : 3;
  run.pump(limit, [&](const std::string&) { return run.job() < 0; });
  EXPECT_LT(run.job(), 0) << "still running " << limit << " s after the last step";
  // ... and then it reads again.
  if (stopped_output) [[maybe_unused]]
    ssize_t n = write(run.master(), "\x11", 1);  // Ctrl+Q
  run.pause_reading(false);
  EXPECT_EQ(run.finish(5), c.status);
  run.pump(1, [](const std::string&) { return false; });
  const std::string& out = run.out();
  EXPECT_EQ(unwhole(out), "");
  if (c.setup == FaultCase::kFourDescriptors) {
    EXPECT_EQ(out.find(kEnterScreen), std::string::npos) << "the screen was taken without signals";
  }
  if (c.said != nullptr) {
    const std::size_t leave = out.rfind(kLeaveScreen);
    std::size_t times = 0;
    for (std::size_t at = out.find(c.said, leave == std::string::npos ? 0 : leave);
         at != std::string::npos; at = out.find(c.said, at + 1)) {
      ++times;
    }
    EXPECT_EQ(times, 1u) << "said on the main screen, once: " << c.said;
  }
  if (fifo >= 0) close(fifo);
  termios after{};
  ASSERT_EQ(tcgetattr(run.master(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// clang-format off
const FaultCase kFaults[] = {
    // The stop must not wait in its handler for a terminal that reads nothing.
    {"stall_ctrl_z_term", {FaultCase::kStall, FaultCase::kCtrlZ, FaultCase::kTerm}, 128 + SIGTERM},
    {"ctrl_s_ctrl_z_ctrl_c", {FaultCase::kCtrlS, FaultCase::kCtrlZ, FaultCase::kCtrlC}, 128 + SIGINT},
    {"ctrl_s_ctrl_z", {FaultCase::kCtrlS, FaultCase::kCtrlZ, FaultCase::kStall, FaultCase::kTerm},
     128 + SIGTERM},
    // Ended while the rest of the image cannot go out.
    {"ctrl_s_ctrl_c", {FaultCase::kCtrlS, FaultCase::kCtrlC}, 128 + SIGINT},
    {"ctrl_s_term", {FaultCase::kCtrlS, FaultCase::kTerm}, 128 + SIGTERM},
    {"stall_term", {FaultCase::kStall, FaultCase::kTerm}, 128 + SIGTERM},
    // A failed save said where it can be read.
    {"save_into_a_folder", {FaultCase::kKeys}, 1, FaultCase::kCells, FaultCase::kDirectoryAtPie,
     "chartmaker: cannot write"},
    {"save_into_a_folder_sixel", {FaultCase::kKeys}, 1, FaultCase::kSixel,
     FaultCase::kDirectoryAtPie, "chartmaker: cannot write"},
    // No signal leaves it raw; a pipe that breaks is a failed save.
    {"stall_usr1", {FaultCase::kStall, FaultCase::kUsr1}, 128 + SIGUSR1},
    {"usr1", {FaultCase::kUsr1}, 128 + SIGUSR1},
    {"abort", {FaultCase::kAbort}, 128 + SIGABRT},
    {"save_into_a_fifo_closed", {FaultCase::kKeys}, 1, FaultCase::kCells, FaultCase::kFifoAtPie,
     "chartmaker: cannot write"},
    // Resources exhausted: said, and the terminal as it was.
    {"out_of_memory", {}, 1, FaultCase::kSixel, FaultCase::kLittleMemory,
     "chartmaker: out of memory"},
    {"four_descriptors", {}, 1, FaultCase::kCells, FaultCase::kFourDescriptors,
     "Too many open files"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalFaults, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
