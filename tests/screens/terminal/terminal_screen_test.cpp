// The terminal encoders and the reading of the terminal's answers: sixel
// and kitty images decoded back and compared with the frame, cells read
// back as their ANSI colours, the sizes chosen for text areas, and the
// table of picture kinds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "graphics/formats/png.h"
#include "graphics/input/keys.h"
#include "graphics/input/tty.h"
#include "graphics/screens/screens.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/picture.h"
#include "graphics/screens/terminal/query.h"
#include "halfblocks.h"
#include "termdecode.h"
#include "tests/formats/png_read.h"

namespace graphics {
namespace {

using Clock = std::chrono::steady_clock;
using Codes = std::vector<int>;

// Every index, neighbours differing, so a shifted column or a wrong
// register would show.
Framebuffer varied(int width, int height) {
  Framebuffer frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      frame.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + x / 5) % 16);
  }
  return frame;
}

// Black with a few colours: long runs, like a chart.
Framebuffer sparse(int width, int height) {
  Framebuffer frame(width, height);
  for (int x = 0; x < width; ++x) frame.row(height / 3)[x] = 14;
  for (int y = height / 2; y < height; ++y) {
    for (int x = width / 4; x < width / 2; ++x) frame.row(y)[x] = 1;
  }
  frame.row(height - 1)[width - 1] = 15;
  return frame;
}

Framebuffer golden(const char* name) {
  const test::DecodedPng png =
      test::read_png(std::string(SOURCE_DIR) + "/tests/charts/golden/" + name);
  EXPECT_TRUE(png.ok) << name;
  if (!png.ok) return Framebuffer(1, 1);
  Framebuffer frame(static_cast<int>(png.width), static_cast<int>(png.height));
  for (int y = 0; y < frame.height(); ++y)
    std::copy_n(png.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width(), frame.width(),
                frame.row(y));
  return frame;
}

TEST(Sixel, DecodesToTheFrameWithThePaletteInPerCent) {
  // The palette's four levels in per cent: 255 must be 100.
  const std::map<int, int> kPerCent = {{0, 0}, {85, 33}, {170, 67}, {255, 100}};
  const struct {
    const char* name;
    Framebuffer frame;
  } cases[] = {
      {"every index", varied(37, 25)},
      {"one band cut short", varied(640, 7)},
      {"one pixel", sparse(1, 1)},
      {"long runs", sparse(640, 480)},
      {"a chart", golden("seven_long_pie.png")},
      {"a chart doubled", resample(golden("seven_long_bar.png"), 1280, 960)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::SixelImage img = test::decode_sixel(sixel(c.frame));
    ASSERT_TRUE(img.ok) << img.error;
    ASSERT_EQ(img.width, c.frame.width());
    ASSERT_EQ(img.height, c.frame.height());
    std::set<int> used;
    long wrong = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        used.insert(c.frame.at(x, y));
        wrong += img.at(x, y) != c.frame.at(x, y);
      }
    }
    EXPECT_EQ(wrong, 0);
    std::set<int> defined;
    for (const auto& [reg, rgb] : img.rgb) {
      defined.insert(reg);
      ASSERT_LT(reg, kColours);
      EXPECT_EQ(rgb[0], kPerCent.at(kPalette[reg].r)) << "register " << reg;
      EXPECT_EQ(rgb[1], kPerCent.at(kPalette[reg].g)) << "register " << reg;
      EXPECT_EQ(rgb[2], kPerCent.at(kPalette[reg].b)) << "register " << reg;
    }
    EXPECT_EQ(defined, used) << "only the colours in use are defined";
  }
}

TEST(Base64, StandardVectorsAndBinaryRoundTrip) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, want] : cases) {
    const std::vector<std::uint8_t> bytes(in.begin(), in.end());
    EXPECT_EQ(base64(bytes), want) << in;
  }
  std::vector<std::uint8_t> all(256 * 3 + 1);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(255 - i % 256);
  EXPECT_EQ(test::unbase64(base64(all)), all);
}

TEST(Kitty, PngInChunksThatTheProtocolAccepts) {
  // Noise compresses badly: a PNG of many chunks.
  Framebuffer frame(200, 100);
  std::uint32_t seed = 12345;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      frame.row(y)[x] = static_cast<std::uint8_t>(seed >> 28);
    }
  }
  const std::vector<std::uint8_t> png = png_bytes(frame);
  ASSERT_FALSE(png.empty());
  const std::vector<test::KittyCommand> cmds = test::kitty_commands(kitty_png(png));
  ASSERT_GE(cmds.size(), 3u);
  const std::map<std::string, std::string> first = {
      {"a", "T"}, {"f", "100"}, {"q", "2"}, {"C", "1"}, {"m", "1"}};
  EXPECT_EQ(cmds.front().keys, first);
  std::string payload;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    if (i > 0) {
      EXPECT_EQ(cmds[i].keys.size(), 1u) << "later chunks carry only m";
      EXPECT_EQ(cmds[i].keys.at("m"), i + 1 < cmds.size() ? "1" : "0");
    }
    EXPECT_LE(cmds[i].payload.size(), 4096u);
    if (i + 1 < cmds.size()) {
      EXPECT_EQ(cmds[i].payload.size() % 4, 0u);
    }
    payload += cmds[i].payload;
  }
  const auto bytes = test::unbase64(payload);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, png);

  // The PNG itself holds the frame's indices.
  const std::string path = testing::TempDir() + "/kitty_test.png";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes->data(), 1, bytes->size(), f);
  std::fclose(f);
  const test::DecodedPng back = test::read_png(path);
  std::remove(path.c_str());
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.pixels, frame.pixels());
}

TEST(Fit, WholeScalesOrShrunkToTheArea) {
  const struct {
    PixelSize area, want;
  } cases[] = {
      {{640, 480}, {640, 480}},    {{1280, 960}, {1280, 960}},   {{1279, 960}, {640, 480}},
      {{2000, 1000}, {1280, 960}}, {{1920, 1500}, {1920, 1440}}, {{639, 480}, {639, 479}},
      {{320, 480}, {320, 240}},    {{640, 100}, {133, 100}},     {{1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    const PixelSize got = fit_whole({640, 480}, c.area);
    EXPECT_EQ(got, c.want) << c.area.w << "x" << c.area.h << " gave " << got.w << "x" << got.h;
  }
}

TEST(Fit, CellsKeepTheFramesShape) {
  const struct {
    int cols, rows, cell_w, cell_h;
    PixelSize want;  // half cells
  } cases[] = {
      {80, 24, 0, 0, {64, 48}},    {100, 30, 0, 0, {80, 60}}, {80, 24, 8, 16, {64, 48}},
      {200, 30, 10, 20, {80, 60}}, {40, 50, 0, 0, {40, 30}},  {80, 24, 9, 20, {71, 48}},
      {1, 1, 0, 0, {1, 2}},
  };
  for (const auto& c : cases) {
    const PixelSize got = fit_cells({640, 480}, c.cols, c.rows, c.cell_w, c.cell_h);
    EXPECT_EQ(got, c.want) << c.cols << "x" << c.rows << " cells of " << c.cell_w << "x" << c.cell_h
                           << " gave " << got.w << "x" << got.h;
  }
}

TEST(Cells, EachIndexIsItsAnsiColour) {
  // PC order to ANSI order; the bright half adds 8.
  const int kAnsi[kColours] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  Framebuffer frame(16, 2);
  for (int x = 0; x < 16; ++x) {
    frame.row(0)[x] = static_cast<std::uint8_t>(x);
    frame.row(1)[x] = static_cast<std::uint8_t>(15 - x);
  }
  const std::string out = test::half_blocks(frame, {16, 2}, 3, 5);
  const test::HalfCells h = test::read_cells(out, 21, 4);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(h.at(4 + x, 4), kAnsi[x]) << "top of column " << x;
    EXPECT_EQ(h.at(4 + x, 5), kAnsi[15 - x]) << "bottom of column " << x;
    EXPECT_EQ(ansi_colour(x), kAnsi[x]);
  }
  EXPECT_EQ(h.at(3, 4), -1) << "nothing left of the picture";
  EXPECT_EQ(h.count(-1), 21 * 8 - 32);
  // Only the 16 colours' own codes: nothing from a 256-colour or RGB palette.
  EXPECT_EQ(out.find("38;"), std::string::npos);
  EXPECT_EQ(out.find("48;"), std::string::npos);
  EXPECT_TRUE(out.ends_with("\x1b[0m"));
}

TEST(Cells, ShrunkAreasKeepTheirShareAndThinLines) {
  const Framebuffer frame = sparse(640, 480);  // blue quarter-width block, yellow line
  const PixelSize size{80, 48};
  const test::HalfCells h = test::read_cells(test::half_blocks(frame, size, 1, 1), 80, 24);
  // The block is a quarter of the width over the lower half.
  EXPECT_EQ(h.count(4), 20 * 24);
  // The one-pixel line at y = 160 shows along the whole width.
  const int line_row = 160 * 48 / 480;
  for (int x = 0; x < 80; ++x) EXPECT_EQ(h.at(x, line_row), 11) << "column " << x;
  // So does the lone white pixel in the corner.
  EXPECT_EQ(h.at(79, 47), 15);
  EXPECT_EQ(h.count(15), 1);
}

struct ReplyCase {
  const char* name;
  std::string bytes;
  bool done, sixel, kitty;
  PixelSize area;
  PixelSize most{};
  Codes keys{};  // what the other events type, in order
  PixelSize cells{};
};

TEST(Replies, AttributesKittyAndAreaInAnyCutsWithKeysKeptInOrder) {
  const ReplyCase cases[] = {
      {"sixel", "\x1b[?62;4;6c", true, true, false, {}},
      {"no sixel", "\x1b[?62;1;2c", true, false, false, {}},
      {"14 is not 4", "\x1b[?63;14;22c", true, false, false, {}},
      {"the class is no attribute", "\x1b[?64;22c", true, false, false, {}},
      {"a VT100's numbers are no attributes", "\x1b[?1;4c", true, false, false, {}},
      {"kitty, then the attributes", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true, {}},
      {"kitty refuses", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, false, {}},
      {"area", "\x1b[4;768;1024t\x1b[?62c", true, false, false, {1024, 768}},
      {"largest sixel image",
       "\x1b[?2;0;2048;1536S\x1b[?63;4c",
       true,
       true,
       false,
       {},
       {2048, 1536}},
      {"largest sixel image refused", "\x1b[?2;3;0S\x1b[?63;4c", true, true, false, {}, {}},
      {"absurd sizes clamped",
       "\x1b[4;999999;999999t\x1b[?2;0;99999999999;3S\x1b[?62;4c",
       true,
       true,
       false,
       {kMostPixels, kMostPixels},
       {kMostPixels, 3}},
      {"keys in between", "x\x1b[Ay\x1b[?62;4c", true, true, false, {}, {}, {'x', 0, 72, 'y'}},
      {"cursor report: rows, then columns",
       "\x1b[40;120R\x1b[?62c",
       true,
       false,
       false,
       {},
       {},
       {},
       {120, 40}},
      {"cursor report clamped",
       "\x1b[5000;99999999R\x1b[?62c",
       true,
       false,
       false,
       {},
       {},
       {},
       {kMostCells, kMostCells}},
      {"cursor report without a column", "\x1b[40R\x1b[?62c", true, false, false, {}, {}, {}, {}},
      {"garbage and an unknown sequence", "\x1b[?1;2;3;4;5$y\x1b[?62c", true, false, false, {}},
      {"nothing", "", false, false, false, {}},
      {"cut off", "\x1b[?62;4", false, false, false, {}},
  };
  for (const ReplyCase& c : cases) {
    for (bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bytewise ? ", a byte at a time" : ""));
      InputTokenizer tokenizer;
      ReplyReader reader;
      std::vector<InputEvent> events;
      if (bytewise) {
        for (char b : c.bytes) tokenizer.feed(std::string_view(&b, 1), events);
      } else {
        tokenizer.feed(c.bytes, events);
      }
      KeyResult keys;
      for (const InputEvent& e : events) {
        if (!reader.take(e)) event_codes(e, keys);
      }
      EXPECT_EQ(reader.done(), c.done);
      EXPECT_EQ(reader.report().replied, c.done);
      EXPECT_EQ(reader.report().sixel, c.sixel);
      EXPECT_EQ(reader.report().kitty, c.kitty);
      EXPECT_EQ(reader.report().area, c.area);
      EXPECT_EQ(reader.report().most, c.most);
      EXPECT_EQ(reader.report().cells, c.cells);
      EXPECT_EQ(keys.codes, c.keys);
    }
  }
}

TEST(Queries, OnlyWhatIsAskedThenTheAttributesRequest) {
  const std::string kKitty = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  for (int bits = 0; bits < 16; ++bits) {
    TerminalQuery q;
    q.kitty = (bits & 1) != 0;
    q.sixel = (bits & 2) != 0;
    q.area = (bits & 4) != 0;
    q.cells = (bits & 8) != 0;
    SCOPED_TRACE(bits);
    const std::string bytes = terminal_queries(q);
    if (bits == 0) {
      EXPECT_EQ(bytes, "");
      continue;
    }
    EXPECT_TRUE(bytes.ends_with("\x1b[c"));
    // The kitty query waits for a second round; the first asks the
    // terminal's name in its place.
    EXPECT_EQ(bytes.find(kKitty), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[>0q") != std::string::npos, q.kitty);
    EXPECT_EQ(bytes.find("\x1b[?2;1S") != std::string::npos, q.sixel);
    EXPECT_EQ(bytes.find("\x1b[14t") != std::string::npos, q.area);
    // The cursor goes to the corner and comes back before the attributes.
    EXPECT_EQ(bytes.find("\x1b"
                         "7\x1b[999;999H\x1b[6n\x1b"
                         "8\x1b[c") != std::string::npos,
              q.cells);
  }
  EXPECT_EQ(kitty_query(), kKitty + "\x1b[c");
}

// The first round's answers let the kitty query go out only where they
// show no multiplexer: tmux answers with its name and as a VT100, GNU
// screen as a VT100 without a name.
TEST(Queries, KittyQueryOnlyWhereTheFirstAnswersShowNoMultiplexer) {
  const struct {
    const char* name;
    std::string bytes;
    bool safe;
  } cases[] = {
      {"kitty", "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c", true},
      {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;22c", true},
      {"no name, VT220 line", "\x1b[?62;4c", true},
      {"tmux 3.3a", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", false},
      {"tmux's name, VT220 attributes", "\x1bP>|tmux 3.3a\x1b\\\x1b[?62;4c", false},
      {"screen's name", "\x1bP>|Screen 4.9\x1b\\\x1b[?62;4c", false},
      {"GNU screen: a VT100", "\x1b[?1;2c", false},
      {"a VT102", "\x1b[?6c", false},
      {"no attributes", "\x1bP>|kitty(0.26.5)\x1b\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputTokenizer tokenizer;
    ReplyReader reader;
    std::vector<InputEvent> events;
    tokenizer.expect_replies(true);
    tokenizer.feed(c.bytes, events);
    for (const InputEvent& e : events) EXPECT_TRUE(reader.take(e));
    EXPECT_EQ(kitty_query_safe(reader.report()), c.safe);
  }
}

// The table of picture kinds: each row's detection from a report (the
// best shown wins, cells whatever the terminal said) and what its kind
// asks, found out among the others or chosen, with the pixels known or not.
TEST(PictureKinds, DetectionAndQuestionsByRow) {
  const auto kind = [](const char* name) { return find_terminal_picture(name); };
  ASSERT_NE(kind("sixel"), nullptr);
  ASSERT_NE(kind("kitty"), nullptr);
  ASSERT_NE(kind("cells"), nullptr);
  EXPECT_EQ(kind("plain"), nullptr) << "the plain lines are chosen by TERM, not by name";
  const struct {
    const char* name;
    bool replied, sixel, kitty;
    const char* detected;
  } reports[] = {
      {"nothing", false, false, false, "cells"}, {"attributes alone", true, false, false, "cells"},
      {"sixel", true, true, false, "sixel"},     {"kitty", true, false, true, "kitty"},
      {"both", true, true, true, "kitty"},
  };
  for (const auto& r : reports) {
    SCOPED_TRACE(r.name);
    TerminalReport report;
    report.replied = r.replied;
    report.sixel = r.sixel;
    report.kitty = r.kitty;
    EXPECT_EQ(terminal_picture_name(detected_picture(report)), r.detected);
  }
  // Outside any multiplexer (the tests may run in one), put back after.
  struct Outside {
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
    Outside() {
      for (const char* name : {"TMUX", "STY", "TERM"}) {
        const char* v = std::getenv(name);
        kept.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        ::unsetenv(name);
      }
    }
    ~Outside() {
      for (const auto& [name, value] : kept) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
      }
    }
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;
  } outside;
  const struct {
    const char* kind;
    bool finding, no_pixels;
    bool kitty, sixel, area;
  } asks[] = {
      {"sixel", true, true, false, true, true},     {"sixel", false, false, false, true, false},
      {"kitty", true, true, true, false, true},     {"kitty", false, true, false, false, true},
      {"kitty", false, false, false, false, false}, {"cells", true, true, false, false, false},
  };
  for (const auto& a : asks) {
    SCOPED_TRACE(std::string(a.kind) + (a.finding ? " found out" : " chosen") +
                 (a.no_pixels ? ", no pixels" : ""));
    TerminalQuery q;
    kind(a.kind)->make(CellStyle{})->ask(q, a.finding, a.no_pixels);
    EXPECT_EQ(q.kitty, a.kitty);
    EXPECT_EQ(q.sixel, a.sixel);
    EXPECT_EQ(q.area, a.area);
    EXPECT_FALSE(q.cells) << "the cells of the text area are the screen's to ask";
  }
}

// The program's side of a pseudo-terminal asks; the other side answers
// (or not) from a thread, with a key typed first.
TEST(Queries, SilentTerminalCostsTheLimitAndAnAnsweringOneLess) {
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "answers" : "silent");
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no ptys";
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const termios raw = raw_settings(before);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    std::thread other([&] {
      // An answering terminal answers each round (the kitty query comes
      // in a second one), a silent one nothing after the key.
      std::string seen;
      char buf[256];
      for (int round = 0; round < (answer ? 2 : 1); ++round) {
        while (seen.find("\x1b[c") == std::string::npos) {
          const ssize_t n = read(master, buf, sizeof buf);
          if (n <= 0) return;
          seen.append(buf, static_cast<std::size_t>(n));
        }
        const bool kitty = seen.find("\x1b_Gi=31,") != std::string::npos;
        seen.erase(0, seen.find("\x1b[c") + 3);
        const std::string reply = !answer ? "k"
                                  : kitty ? "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c"
                                          : "k\x1b[4;480;800t\x1b[?62;4c";
        EXPECT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      }
    });
    const auto t0 = Clock::now();
    InputTokenizer tokenizer;
    std::vector<InputEvent> others;
    TerminalQuery all;
    all.kitty = all.sixel = all.area = true;
    const TerminalReport r = ask_terminal(slave, slave, all, 200, tokenizer, others);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    other.join();
    EXPECT_EQ(r.replied, answer);
    EXPECT_EQ(r.sixel, answer);
    EXPECT_EQ(r.kitty, answer) << "asked in the second round";
    EXPECT_EQ(r.area, (answer ? PixelSize{800, 480} : PixelSize{}));
    ASSERT_EQ(others.size(), 1u) << "the key typed meanwhile is kept";
    EXPECT_EQ(others[0].character, U'k');
    if (answer) {
      EXPECT_LT(ms, 150) << "the attributes' replies end the wait";
    } else {
      EXPECT_GE(ms, 190);
      EXPECT_LT(ms, 400);
    }
    close(master);
    close(slave);
  }
}

}  // namespace
}  // namespace graphics
