// The charts in tmux as character cells, read back from `capture-pane -e`:
// every text the chart draws (as its display list, which the SVG writer
// reads, has it) must be there as text, on its row (± 1), over its own
// columns and in its colour, at 80 × 24, 120 × 40 and 200 × 60, for the
// typical run, seven items and Cyrillic and CJK labels. The pie's sectors
// keep 1 : 2 : 3; two keys end the program with status 0. Then what other
// terminals and locales get: the palette's exact RGB under
// COLORTERM=truecolor, only ASCII bytes under LC_ALL=C, and under
// TERM=dumb no escape byte at all, the texts on plain lines. The bytes
// the program sends are taken with pipe-pane. Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "graphics/screens/terminal/image.h"
#include "graphics/text/shape.h"
#include "graphics/text/utf8.h"
#include "tests/program/chartcells.h"
#include "tests/program/harness.h"
#include "tests/program/panecells.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using harness::eventually;
using harness::slurp;

// A text's characters as cells hold them: each base with its marks.
std::vector<std::string> cell_chars(std::string_view text) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::vector<std::string> out;
  for (char32_t c : graphics::shape::visual(text)) {
    std::string bytes;
    graphics::text_detail::append_utf8(bytes, c);
    if (::wcwidth(static_cast<wchar_t>(c)) == 0) {
      if (!out.empty()) out.back() += bytes;
      continue;
    }
    out.push_back(bytes);
  }
  return out;
}

struct Chart {
  const char* name;
  std::vector<std::string> labels;  // [0] the title
  std::vector<int> values;
};

const Chart kTypical{"typical", {"Fruit", "apple", "pear", "plum"}, {10, 20, 30}};
const Chart kSeven{"seven",
                   {"Week", "mon", "tue", "wed", "thu", "fri", "sat", "sun"},
                   {10, 20, 30, 40, 50, 60, 70}};
const Chart kScripts{"scripts", {"Фрукты", "яблоко", "груша", "梨子", "苹果"}, {10, 20, 30, 40}};

std::vector<std::string> dialogue(const Chart& c) {
  std::vector<std::string> lines = {c.labels[0], std::to_string(c.values.size())};
  for (std::size_t k = 0; k < c.values.size(); ++k) {
    lines.push_back(c.labels[k + 1] + " " + std::to_string(c.values[k]));
  }
  return lines;
}

// One tmux server of the test's own, its session "c" running a shell
// script with the program.
class Tmux {
 public:
  Tmux() : sock_("chartmaker-celltext-" + std::to_string(getpid())) {}
  ~Tmux() { tm({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool start(int cols, int rows, const std::string& script) {
    path_ = harness::find_program("tmux");
    if (path_.empty()) return false;
    return tm({"new-session", "-d", "-s", "c", "-x", std::to_string(cols), "-y",
               std::to_string(rows), "sh", "-c", script})
               .status == 0;
  }
  harness::Result tm(std::vector<std::string> args) {
    if (path_.empty()) return {-1, "", ""};
    args.insert(args.begin(), {path_, "-u", "-L", sock_});
    return harness::run(args, "", {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}, 20);
  }
  std::string pane(bool colours) {
    std::vector<std::string> a = {"capture-pane", "-p", "-t", "c"};
    if (colours) a.push_back("-e");
    return tm(a).out;
  }
  void type(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      tm({"send-keys", "-t", "c", "-l", line});
      tm({"send-keys", "-t", "c", "Enter"});
    }
  }
  void key() { tm({"send-keys", "-t", "c", "Space"}); }

 private:
  std::string sock_;
  std::string path_;
};

// Where the program puts the chart in a pane of cols × rows cells (tmux
// tells no cell size): the cells' grid and its top-left cell.
struct Placement {
  int cols, rows, left, top;
};
Placement placement(int cols, int rows) {
  const graphics::PixelSize half = graphics::fit_cells({640, 480}, cols, rows, 0, 0);
  return {half.w, half.h / 2, (cols - half.w) / 2, (rows - half.h / 2) / 2};
}

// Finds the text on its row (± 1), over its own columns, in its colour;
// says what went wrong, or "".
std::string find_text(const harness::Pane& pane, const Placement& at,
                      const graphics::TextShape& t) {
  const std::vector<std::string> chars = cell_chars(t.text);
  const int row = at.top + (t.top + t.height / 2) * at.rows / 480;
  const int lo = at.left + t.x * at.cols / 640;
  const int hi = at.left + ((t.x + t.width) * at.cols + 639) / 640;
  std::string seen;
  for (int r = std::max(0, row - 1); r <= std::min(pane.rows - 1, row + 1); ++r) {
    // The row's characters and their columns, the right halves of wide
    // characters left out.
    std::vector<int> cols;
    for (int x = 0; x < pane.cols; ++x) {
      if (!pane.at(x, r).ch.empty()) cols.push_back(x);
    }
    for (std::size_t s = 0; s + chars.size() <= cols.size(); ++s) {
      bool same = true;
      for (std::size_t k = 0; k < chars.size() && same; ++k) {
        same = pane.at(cols[s + k], r).ch == chars[k];
      }
      if (!same) continue;
      const int first = cols[s], last = cols[s + chars.size() - 1];
      if (last < lo - 1 || first > hi) {
        seen += " at column " + std::to_string(first) + " of row " + std::to_string(r);
        continue;
      }
      for (std::size_t k = 0; k < chars.size(); ++k) {
        const harness::PaneCell& cell = pane.at(cols[s + k], r);
        if (chars[k] != " " && cell.fg != t.colour) {
          return "\"" + std::string(t.text) + "\" in colour " + std::to_string(cell.fg) + ", not " +
                 std::to_string(t.colour);
        }
      }
      return "";
    }
  }
  return "\"" + std::string(t.text) + "\" not on row " + std::to_string(row) +
         " ± 1 over columns " + std::to_string(lo) + ".." + std::to_string(hi) +
         (seen.empty() ? "" : ", only" + seen);
}

std::string program_script(const fs::path& dir, const std::string& env) {
  return "unset DISPLAY WAYLAND_DISPLAY COLORTERM; export LC_ALL=C.UTF-8 " + env + "; \"" +
         harness::chartmaker() + "\"; echo $? >\"" + (dir / "status").string() +
         "\"; exec sleep 60";
}

struct SizeCase {
  int cols, rows;
  const Chart* chart;
  friend void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.chart->name << " at " << c.cols << "x" << c.rows;
  }
};

class CellTexts : public testing::TestWithParam<SizeCase> {};

TEST_P(CellTexts, EveryTextOnItsRowInItsColourAndTwoKeysEnd) {
  const SizeCase& c = GetParam();
  harness::TempDir dir;
  Tmux tmux;
  if (!tmux.start(c.cols, c.rows, program_script(dir.path(), ""))) {
    GTEST_SKIP() << "tmux is not installed or did not start";
  }
  ASSERT_TRUE(eventually(10, [&] { return tmux.pane(false).find("Title") != std::string::npos; }));
  tmux.type(dialogue(*c.chart));
  const std::vector<graphics::DisplayList> lists =
      harness::chart_shapes(c.chart->labels, c.chart->values);
  ASSERT_EQ(lists.size(), 2u);
  const Placement at = placement(c.cols, c.rows);
  for (int chart = 0; chart < 2; ++chart) {
    SCOPED_TRACE(chart == 0 ? "pie" : "bar");
    // A text that outtext continues on the same line (the per cent sign
    // after the number) reads as one with it.
    std::vector<graphics::TextShape> texts;
    std::deque<std::string> joined;
    for (const graphics::Shape& s : lists[static_cast<std::size_t>(chart)].shapes()) {
      const auto* t = std::get_if<graphics::TextShape>(&s);
      if (t == nullptr) continue;
      if (!texts.empty() && texts.back().top == t->top && texts.back().colour == t->colour &&
          texts.back().x + texts.back().width == t->x) {
        joined.push_back(std::string(texts.back().text) + std::string(t->text));
        texts.back().text = joined.back();
        texts.back().width += t->width;
        continue;
      }
      texts.push_back(*t);
    }
    ASSERT_FALSE(texts.empty());
    // Waits for the whole chart: its last text.
    std::vector<std::string> missing;
    std::string screen;
    eventually(10, [&] {
      screen = tmux.pane(true);
      const harness::Pane pane = harness::read_pane(screen, c.cols, c.rows);
      missing.clear();
      for (const auto& t : texts) {
        if (std::string why = find_text(pane, at, t); !why.empty()) missing.push_back(why);
      }
      return missing.empty();
    });
    for (const std::string& why : missing) ADD_FAILURE() << why;
    if (!missing.empty()) ADD_FAILURE() << tmux.pane(false);
    if (chart == 0 && c.chart == &kTypical) {
      harness::expect_one_two_three(
          harness::sectors(graphics::test::read_cells(screen, c.cols, c.rows)));
    }
    tmux.key();
  }
  ASSERT_TRUE(eventually(10, [&] { return !slurp(dir.path() / "status").empty(); }));
  EXPECT_EQ(slurp(dir.path() / "status"), "0\n");
}

std::vector<SizeCase> size_cases() {
  std::vector<SizeCase> out;
  for (auto [cols, rows] : {std::pair{80, 24}, {120, 40}, {200, 60}}) {
    for (const Chart* chart : {&kTypical, &kSeven, &kScripts}) out.push_back({cols, rows, chart});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CellTexts, testing::ValuesIn(size_cases()),
                         [](const testing::TestParamInfo<SizeCase>& i) {
                           return std::string(i.param.chart->name) + "_" +
                                  std::to_string(i.param.cols) + "x" + std::to_string(i.param.rows);
                         });

// The typical run under env; returns the bytes the program sent (all of
// them, through pipe-pane) and the pane of each chart as capture-pane -e
// printed it.
struct Sent {
  std::string bytes;
  std::vector<std::string> panes;
  std::string status;
};
Sent typical_run(const std::string& env, bool& skipped) {
  harness::TempDir dir;
  Tmux tmux;
  Sent sent;
  skipped = !tmux.start(80, 24, "sleep 0.5; " + program_script(dir.path(), env));
  if (skipped) return sent;
  const fs::path bytes = dir.path() / "bytes";
  tmux.tm({"pipe-pane", "-o", "-t", "c", "cat >'" + bytes.string() + "'"});
  EXPECT_TRUE(eventually(10, [&] { return tmux.pane(false).find("Title") != std::string::npos; }));
  tmux.type(dialogue(kTypical));
  for (int chart = 0; chart < 2; ++chart) {
    const char* text = chart == 0 ? "apple" : "27";
    EXPECT_TRUE(eventually(10, [&] {
      const std::string p = tmux.pane(false);
      return p.find(text) != std::string::npos && p.find("Title") == std::string::npos;
    })) << tmux.pane(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sent.panes.push_back(tmux.pane(true));
    tmux.key();
  }
  eventually(10, [&] { return !slurp(dir.path() / "status").empty(); });
  sent.status = slurp(dir.path() / "status");
  tmux.tm({"pipe-pane", "-t", "c"});
  sent.bytes = slurp(bytes);
  return sent;
}

// The part of what was sent from the first chart on (after the dialogue).
std::string charts_part(const std::string& bytes) {
  const std::size_t at = bytes.find("3)...plum 30");
  return at == std::string::npos ? bytes : bytes.substr(at);
}

TEST(CellTerminals, DirectColourSendsThePalettesExactRgb) {
  bool skipped = false;
  const Sent sent = typical_run("COLORTERM=truecolor", skipped);
  if (skipped) GTEST_SKIP() << "tmux is not installed or did not start";
  ASSERT_EQ(sent.panes.size(), 2u);
  for (const std::string& p : sent.panes) {
    const harness::Pane pane = harness::read_pane(p, 80, 24);
    EXPECT_TRUE(pane.any_colour);
    EXPECT_TRUE(pane.direct_only) << "a colour came in the 16 or 256 colours";
    for (const harness::PaneCell& cell : pane.cells) {
      EXPECT_NE(cell.fg, harness::kNotPalette);
      EXPECT_NE(cell.bg, harness::kNotPalette);
    }
  }
  const std::string charts = charts_part(sent.bytes);
  // Blue, green and cyan sectors, the white texts: the palette's own.
  for (const char* rgb : {"48;2;0;0;170", "48;2;0;170;0", "48;2;0;170;170", "38;2;255;255;255"}) {
    EXPECT_NE(charts.find(rgb), std::string::npos) << rgb;
  }
  // Reordering terminals (VTE) told not to reverse the visual order
  // again while the chart is up, and their default given back.
  const std::size_t off = charts.find("\x1b[8l"), on = charts.rfind("\x1b[8h");
  EXPECT_NE(off, std::string::npos);
  EXPECT_NE(on, std::string::npos);
  EXPECT_LT(off, charts.find("\x1b[2J")) << "before the first chart";
  EXPECT_GT(on, charts.rfind("\x1b[2J")) << "after the last";
  EXPECT_EQ(sent.status, "0\n");
}

TEST(CellTerminals, TheCLocaleGetsOnlyAsciiBytes) {
  bool skipped = false;
  const Sent sent = typical_run("LC_ALL=C", skipped);
  if (skipped) GTEST_SKIP() << "tmux is not installed or did not start";
  const std::string charts = charts_part(sent.bytes);
  ASSERT_NE(charts.find("\x1b[0m"), std::string::npos) << "no chart was sent";
  std::size_t bad = 0;
  for (char ch : charts) bad += static_cast<unsigned char>(ch) >= 0x80;
  EXPECT_EQ(bad, 0u) << "bytes beyond ASCII";
  ASSERT_EQ(sent.panes.size(), 2u);
  for (const char* text : {"Fruit", "16%", "33%", "50%", "apple", "plum"}) {
    EXPECT_NE(sent.panes[0].find(text), std::string::npos) << text;
  }
  EXPECT_EQ(sent.status, "0\n");
}

TEST(CellTerminals, ADumbTerminalGetsPlainLinesWithoutEscapes) {
  bool skipped = false;
  const Sent sent = typical_run("TERM=dumb", skipped);
  if (skipped) GTEST_SKIP() << "tmux is not installed or did not start";
  const std::string charts = charts_part(sent.bytes);
  EXPECT_EQ(charts.find('\x1b'), std::string::npos) << "an escape sequence was sent";
  // Each chart's texts on lines of their own: the title on one, each
  // legend row with its label and value.
  std::vector<std::string> lines;
  std::stringstream in(charts);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto line_with = [&](std::initializer_list<const char*> words) {
    for (const std::string& l : lines) {
      bool all = true;
      for (const char* w : words) all = all && l.find(w) != std::string::npos;
      if (all) return true;
    }
    return false;
  };
  for (auto words : {std::initializer_list<const char*>{"Fruit"},
                     {"apple", "10"},
                     {"pear", "20"},
                     {"plum", "30"},
                     {"16%"},
                     {"33%"},
                     {"50%"},
                     {"27"},
                     {"0"}}) {
    EXPECT_TRUE(line_with(words)) << *words.begin() << "\n" << charts;
  }
  EXPECT_EQ(sent.status, "0\n");
}

}  // namespace
