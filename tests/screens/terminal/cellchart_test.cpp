// The chart in character cells: the cell layout at small and odd sizes
// (nothing outside the area, every text whole or cut at the edge, never
// two mixed), the likeness of the shapes to the picture against the half
// blocks the cells had before, and what each kind of terminal is sent.
#include "graphics/screens/terminal/cellchart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "charts/charts.h"
#include "graphics/canvas.h"
#include "graphics/graphics.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/text/shape.h"
#include "graphics/text/utf8.h"
#include "tests/screens/terminal/halfblocks.h"
#include "tests/screens/terminal/termdecode.h"

namespace graphics {
namespace {

struct Screen {
  Framebuffer frame;
  DisplayList list;
};

// Both charts of a run, drawn off screen with their shapes kept.
std::vector<Screen> charts_of(const std::vector<std::string>& labels,
                              const std::vector<int>& values) {
  char lab[20][charts::kLabelSize] = {};
  std::int16_t value[10] = {};
  std::int16_t n = static_cast<std::int16_t>(values.size()), max = 0, gd = 0, gm = 0;
  std::int32_t total = 0;
  for (std::size_t k = 0; k < labels.size(); ++k) labels[k].copy(lab[k], sizeof lab[k] - 1);
  for (std::size_t k = 0; k < values.size(); ++k) {
    value[k + 1] = static_cast<std::int16_t>(values[k]);
    total += values[k];
    max = std::max<std::int16_t>(max, value[k + 1]);
  }
  std::vector<Screen> out;
  use_screen(ScreenKind::kOffscreen);
  record_shapes(true);
  on_key_wait([&](const Framebuffer& f) { out.push_back({f, *active_canvas()->display_list()}); });
  initgraph(gd, gm, "*.*");
  charts::slicechart(value, n, static_cast<std::int16_t>(total), lab);
  charts::usebar(reinterpret_cast<const std::uint16_t*>(value), n, max, lab);
  closegraph();
  on_key_wait(nullptr);
  record_shapes(false);
  return out;
}

const std::vector<Screen>& typical() {
  static const auto s = charts_of({"Fruit", "apple", "pear", "plum"}, {10, 20, 30});
  return s;
}

std::string utf8(char32_t c) {
  std::string s;
  text_detail::append_utf8(s, c);
  return s;
}

// A text's cells as the grid must hold them: one string per cell, "" for
// the right half of a wide character, marks with their base.
std::vector<std::string> expected_cells(std::string_view text) {
  std::vector<std::string> out;
  for (char32_t c : shape::visual(text)) {
    const int w = cell_width(c);
    if (w == 0) {
      if (shape::is_mark(c) && !out.empty()) out.back() += utf8(c);
      continue;
    }
    out.push_back(utf8(c));
    if (w == 2) out.push_back("");
  }
  return out;
}

// A cell's characters without the override that keeps right-to-left text
// in its order (LRO before the first, PDF after the last).
std::string bare(std::string glyph) {
  for (const char* mark : {"\u202D", "\u202C"}) {
    for (std::size_t at; (at = glyph.find(mark)) != std::string::npos;) glyph.erase(at, 3);
  }
  return glyph;
}

// Whether a run of text cells is whole chart texts set side by side, the
// first possibly cut by the left edge and the last by the right one.
bool whole_texts(const std::vector<std::string>& run, bool at_left, bool at_right,
                 const std::vector<std::vector<std::string>>& texts) {
  // can[i]: run[0..i) is made of texts (the first may be a suffix).
  std::vector<char> can(run.size() + 1, 0);
  can[0] = 1;
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (!can[i]) continue;
    for (const auto& t : texts) {
      // From its start, or (at the left edge, at 0) from anywhere in it.
      for (std::size_t from = 0; from < (i == 0 && at_left ? t.size() : 1); ++from) {
        std::size_t k = 0;
        while (from + k < t.size() && i + k < run.size() && run[i + k] == t[from + k]) ++k;
        if (from + k == t.size()) can[i + k] = 1;                      // whole to its end
        if (i + k == run.size() && at_right && k > 0) can[i + k] = 1;  // cut by the right edge
      }
    }
  }
  return can[run.size()] != 0;
}

// Walks what encode_cells sent: every character must land inside the
// area of cols × rows cells at (row, col).
void expect_inside(const std::string& out, int row, int col, int cols, int rows) {
  int r = 0, c = 0;
  long outside = 0;
  for (std::size_t i = 0; i < out.size();) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      std::size_t k = i + 2;
      std::vector<int> p{0};
      while (k < out.size() &&
             (std::isdigit(static_cast<unsigned char>(out[k])) || out[k] == ';')) {
        if (out[k] == ';') {
          p.push_back(0);
        } else {
          p.back() = p.back() * 10 + (out[k] - '0');
        }
        ++k;
      }
      if (out[k] == 'H') r = p[0], c = p.size() > 1 ? p[1] : 1;
      i = k + 1;
      continue;
    }
    const char32_t code = text_detail::next_char(out, i);
    const int w = cell_width(code);
    if (w == 0) continue;
    if (r < row || r >= row + rows || c < col || c + w > col + cols) ++outside;
    c += w;
  }
  EXPECT_EQ(outside, 0) << "characters outside the area";
}

struct LayoutCase {
  int cols, rows;
};

TEST(CellLayout, SmallAndOddSizesStayInsideAndKeepTextsWhole) {
  const auto scripts =
      charts_of({"Фрукты", "яблоко", "груша", "梨子", "苹果", "سلام"}, {10, 20, 30, 40, 50});
  const LayoutCase cases[] = {{20, 6}, {1, 1}, {2000, 1}, {1, 300}, {80, 24}, {7, 3}};
  for (const auto* run : {&typical(), &scripts}) {
    for (const Screen& screen : *run) {
      std::vector<std::vector<std::string>> texts;
      for (const Shape& s : screen.list.shapes()) {
        if (const auto* t = std::get_if<TextShape>(&s)) texts.push_back(expected_cells(t->text));
      }
      // A number and the per cent sign drawn after it read as one.
      const std::size_t n = texts.size();
      for (std::size_t i = 0; i + 1 < n; ++i) {
        auto joined = texts[i];
        joined.insert(joined.end(), texts[i + 1].begin(), texts[i + 1].end());
        texts.push_back(joined);
      }
      for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        const CellGrid grid =
            cell_grid(screen.frame, &screen.list, c.cols, c.rows, CellGlyphs::kQuadrants);
        ASSERT_EQ(grid.cols, c.cols);
        ASSERT_EQ(grid.rows, c.rows);
        ASSERT_EQ(grid.cells.size(), static_cast<std::size_t>(c.cols) * c.rows);
        for (int y = 0; y < grid.rows; ++y) {
          for (int x = 0; x < grid.cols;) {
            if (!grid.at(x, y).text) {
              ++x;
              continue;
            }
            std::vector<std::string> run;
            const int from = x;
            for (; x < grid.cols && grid.at(x, y).text; ++x) {
              run.push_back(bare(grid.at(x, y).glyph));
            }
            EXPECT_TRUE(whole_texts(run, from == 0, x == grid.cols, texts))
                << "row " << y << " from column " << from << " mixes texts";
          }
        }
        expect_inside(encode_cells(grid, 3, 5, CellColours::kAnsi16), 3, 5, c.cols, c.rows);
        const std::string plain =
            plain_lines(cell_grid(screen.frame, &screen.list, c.cols, c.rows, CellGlyphs::kPlain));
        EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), c.rows);
        EXPECT_EQ(plain.find('\x1b'), std::string::npos);
      }
    }
  }
}

TEST(CellLayout, WideCharactersMarksAndRightToLeftAsTheChartDrawsThem) {
  Canvas canvas(640, 480);
  canvas.set_recording(true);
  canvas.outtextxy(100, 100, "日本語");
  canvas.outtextxy(100, 200, "q\u0303x");                  // no precomposed q with tilde
  canvas.outtextxy(100, 300, "\u0633\u0644\u0627\u0645");  // Arabic: joined, in visual order
  const CellGrid grid =
      cell_grid(canvas.frame(), canvas.display_list(), 64, 24, CellGlyphs::kQuadrants);
  const struct {
    int row;
    std::string_view text;
  } lines[] = {{5, "日本語"}, {10, "q\u0303x"}, {15, "\u0633\u0644\u0627\u0645"}};
  for (const auto& l : lines) {
    const std::vector<std::string> want = expected_cells(l.text);
    std::vector<std::string> got, sent;
    for (int x = 0; x < grid.cols; ++x) {
      if (grid.at(x, l.row).text) {
        got.push_back(bare(grid.at(x, l.row).glyph));
        sent.push_back(grid.at(x, l.row).glyph);
      }
    }
    EXPECT_EQ(got, want) << l.text;
    // Only the right-to-left text comes in a left-to-right override.
    const bool rtl = l.row == 15;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().starts_with("\u202D"), rtl) << l.text;
    EXPECT_EQ(sent.back().ends_with("\u202C"), rtl) << l.text;
    EXPECT_EQ(grid.at(10, l.row).text, true) << "left-aligned from its left edge";
  }
  EXPECT_EQ(expected_cells("日本語").size(), 6u);
  EXPECT_EQ(expected_cells("q\u0303x").size(), 2u);
  // Visual order: the first letter (seen) ends up rightmost.
  const auto arabic = expected_cells("\u0633\u0644\u0627\u0645");
  EXPECT_NE(arabic.front(), utf8(0x0645));
  EXPECT_NE(arabic.back(), utf8(0x0633)) << "in its joined, initial form";
}

// The columns a terminal gives each character (wcwidth under a UTF-8
// locale): the cells are laid out by them.
TEST(CellWidth, ColumnsAsATerminalCountsThem) {
  const struct {
    char32_t code;
    int columns;
    const char* what;
  } cases[] = {
      {U'A', 1, "Latin"},
      {0x00E9, 1, "Latin e with acute"},
      {0x0416, 1, "Cyrillic"},
      {0x4E2D, 2, "CJK ideograph"},
      {0x3042, 2, "Hiragana"},
      {0xAC00, 2, "Hangul syllable"},
      {0x1100, 2, "Hangul leading jamo"},
      {0xFF21, 2, "fullwidth A"},
      {0xFF61, 1, "halfwidth ideographic full stop"},
      {0x1F600, 2, "emoji"},
      {0x2705, 2, "emoji in the Dingbats"},
      {0x1F321, 1, "thermometer, an emoji shown as text by default"},
      {0x18D00, 2, "Tangut ideograph supplement"},
      {0x1AFF0, 2, "Katakana minnan tone"},
      {0x20000, 2, "CJK extension B"},
      {0x0301, 0, "combining acute accent"},
      {0x20DD, 0, "enclosing circle"},
      {0x0903, 1, "Devanagari visarga, a spacing mark"},
      {0x200B, 0, "zero width space"},
      {0x200D, 0, "zero width joiner"},
      {0x202E, 0, "right-to-left override"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cell_width(c.code), c.columns)
        << c.what << " U+" << std::hex << static_cast<unsigned>(c.code);
  }
}

// The share of each cell's pixels (averaged over the cells) whose colour
// the cell shows there.
double mean_share(const Framebuffer& frame, int cols, int rows,
                  const std::function<int(int col, int row, int qx, int qy)>& shown,
                  const std::vector<bool>& skip) {
  double sum = 0;
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (skip[static_cast<std::size_t>(r) * cols + c]) continue;
      const int x0 = c * frame.width() / cols, x1 = (c + 1) * frame.width() / cols;
      const int y0 = r * frame.height() / rows, y1 = (r + 1) * frame.height() / rows;
      long same = 0, all = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const int qx = 2 * (x - x0) >= x1 - x0, qy = 2 * (y - y0) >= y1 - y0;
          same += shown(c, r, qx, qy) == frame.at(x, y);
          ++all;
        }
      }
      if (all > 0) sum += static_cast<double>(same) / all, ++n;
    }
  }
  return n == 0 ? 0 : sum / n;
}

int quadrant_mask(const std::string& glyph) {
  static const char* kGlyphs[16] = {
      " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
      "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588",
  };
  for (int m = 0; m < 16; ++m) {
    if (glyph == kGlyphs[m]) return m;
  }
  return -1;
}

TEST(CellLikeness, QuadrantsShowNoLessOfEachCellThanTheHalfBlocks) {
  static constexpr int kPaletteOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (const Screen& screen : typical()) {
    // What the cells are to show: the shapes, the texts being text.
    Framebuffer shapes(screen.frame.width(), screen.frame.height());
    shapes.clear(0);
    for (const Shape& s : screen.list.shapes()) {
      if (!std::holds_alternative<TextShape>(s)) paint(shapes, s);
    }
    for (const LayoutCase& c : {LayoutCase{64, 24}, LayoutCase{106, 40}, LayoutCase{160, 60}}) {
      SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
      const CellGrid grid =
          cell_grid(screen.frame, &screen.list, c.cols, c.rows, CellGlyphs::kQuadrants);
      std::vector<bool> text_cells(grid.cells.size());
      for (std::size_t i = 0; i < grid.cells.size(); ++i) text_cells[i] = grid.cells[i].text;
      const double now = mean_share(
          shapes, c.cols, c.rows,
          [&](int col, int row, int qx, int qy) {
            const Cell& cell = grid.at(col, row);
            const int m = quadrant_mask(cell.glyph);
            return m >> (qy * 2 + qx) & 1 ? cell.fg : cell.bg;
          },
          text_cells);
      const test::HalfCells before =
          test::read_cells(test::half_blocks(shapes, {c.cols, 2 * c.rows}, 1, 1), c.cols, c.rows);
      const double then = mean_share(
          shapes, c.cols, c.rows,
          [&](int col, int row, int, int qy) {
            const int a = before.at(col, 2 * row + qy);
            return a < 0 ? 0 : kPaletteOfAnsi[a];
          },
          text_cells);
      EXPECT_GE(now, then);
      std::printf("likeness %dx%d: half blocks %.3f, quadrants %.3f\n", c.cols, c.rows, then, now);
    }
  }
}

TEST(CellTerminalKinds, EachGetsOnlyWhatItShows) {
  const Screen& pie = typical()[0];
  const auto scripts = charts_of({"Фрукты", "яблоко", "梨子"}, {10, 20});
  for (const Screen* s : {&pie, &scripts[0]}) {
    // A non-UTF-8 locale: ASCII only, the texts' other characters as '?'.
    const std::string ascii = encode_cells(
        cell_grid(s->frame, &s->list, 64, 24, CellGlyphs::kAscii), 1, 1, CellColours::kAnsi16);
    EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The Linux console: the full block alone beside the texts.
    const CellGrid linux_grid = cell_grid(s->frame, &s->list, 64, 24, CellGlyphs::kFullBlock);
    for (const Cell& cell : linux_grid.cells) {
      if (!cell.text) {
        EXPECT_TRUE(cell.glyph == " " || cell.glyph == "\u2588") << cell.glyph;
      }
      EXPECT_LT(cell.bg, 8) << "the console has eight background colours";
    }
  }
  const std::string ascii =
      plain_lines(cell_grid(scripts[0].frame, &scripts[0].list, 64, 24, CellGlyphs::kAscii));
  EXPECT_NE(ascii.find("??????"), std::string::npos) << "the title as question marks";
  // Direct colour: the palette's RGB, never the 16 colours' numbers.
  const std::string direct = encode_cells(
      cell_grid(pie.frame, &pie.list, 64, 24, CellGlyphs::kQuadrants), 1, 1, CellColours::kDirect);
  EXPECT_NE(direct.find("48;2;0;0;170"), std::string::npos);
  EXPECT_NE(direct.find("38;2;255;255;85"), std::string::npos) << "the yellow title";
  EXPECT_EQ(direct.find("[34"), std::string::npos);
  // Plain lines: the title and the legend rows in place, no escapes.
  const std::string plain =
      plain_lines(cell_grid(pie.frame, &pie.list, 64, 24, CellGlyphs::kPlain));
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // Each text stands apart from the fills around it, as a word: "33%" in
  // the green sector's "%" would otherwise read as "33%%%%".
  for (const char* text : {"Fruit", "16%", "33%", "50%", "apple", "10", "plum"}) {
    const std::regex word(std::string("(^| )") + text + "( |\r?$)", std::regex::multiline);
    EXPECT_TRUE(std::regex_search(plain, word)) << text << "\n" << plain;
  }
}

}  // namespace
}  // namespace graphics

namespace graphics {
namespace {

// The environment decides; each case sets all four variables (nullptr:
// unset) and puts them back after.
TEST(CellStyleFromEnvironment, TermLocaleAndColourTerm) {
  struct Case {
    const char *term, *lc_all, *colorterm, *mlterm;
    bool plain;
    CellGlyphs glyphs;
    CellColours colours;
    bool mlterm_setting;
  } cases[] = {
      {"xterm-256color", "C.UTF-8", nullptr, nullptr, false, CellGlyphs::kQuadrants,
       CellColours::kAnsi16, false},
      {"tmux-256color", "C.UTF-8", "truecolor", nullptr, false, CellGlyphs::kQuadrants,
       CellColours::kDirect, false},
      {"xterm", "C.UTF-8", "24bit", "3.9.0", false, CellGlyphs::kQuadrants, CellColours::kDirect,
       true},
      {"xterm", "C.UTF-8", "yes", nullptr, false, CellGlyphs::kQuadrants, CellColours::kAnsi16,
       false},
      {"linux", "C.UTF-8", nullptr, nullptr, false, CellGlyphs::kFullBlock, CellColours::kAnsi16,
       false},
      {"xterm", "C", nullptr, nullptr, false, CellGlyphs::kAscii, CellColours::kAnsi16, false},
      {"linux", "POSIX", nullptr, nullptr, false, CellGlyphs::kAscii, CellColours::kAnsi16, false},
      {"dumb", "C.UTF-8", nullptr, nullptr, true, CellGlyphs::kPlain, CellColours::kAnsi16, false},
      {nullptr, "C.UTF-8", nullptr, nullptr, true, CellGlyphs::kPlain, CellColours::kAnsi16, false},
      {"", "C", nullptr, nullptr, true, CellGlyphs::kAscii, CellColours::kAnsi16, false},
  };
  const char* names[] = {"TERM", "LC_ALL", "COLORTERM", "MLTERM"};
  std::string saved[4];
  bool had[4];
  for (int k = 0; k < 4; ++k) {
    const char* v = std::getenv(names[k]);
    had[k] = v != nullptr;
    if (had[k]) saved[k] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.term, c.lc_all, c.colorterm, c.mlterm};
    for (int k = 0; k < 4; ++k) {
      if (values[k] != nullptr) {
        setenv(names[k], values[k], 1);
      } else {
        unsetenv(names[k]);
      }
    }
    SCOPED_TRACE(std::string("TERM=") + (c.term ? c.term : "(unset)") + " LC_ALL=" + c.lc_all);
    const CellStyle s = cell_style_from_environment();
    EXPECT_EQ(s.plain, c.plain);
    EXPECT_EQ(s.glyphs, c.glyphs);
    EXPECT_EQ(s.colours, c.colours);
    // No escape at all for a plain terminal; BDSM for the others.
    EXPECT_EQ(s.enter.empty(), c.plain);
    EXPECT_EQ(s.enter.find("5379") != std::string::npos, c.mlterm_setting);
  }
  for (int k = 0; k < 4; ++k) {
    if (had[k]) {
      setenv(names[k], saved[k].c_str(), 1);
    } else {
      unsetenv(names[k]);
    }
  }
}

}  // namespace
}  // namespace graphics

namespace graphics {
namespace {

// A one-pixel line and each hatch pattern (2 to 7) must show in every cell
// they cross, whatever the cells' size, and a box keeps its share.
TEST(CellShapes, ThinLinesAndHatchesStayVisible) {
  for (int pattern = 2; pattern <= 7; ++pattern) {
    Framebuffer frame(640, 480);
    frame.clear(0);
    paint(frame, LineShape{{0, 160}, {639, 160}, 14});
    paint(frame, BoxShape{160, 240, 319, 479, Fill{pattern, 2}});
    for (const LayoutCase& c : {LayoutCase{64, 24}, LayoutCase{80, 48}, LayoutCase{160, 60}}) {
      SCOPED_TRACE("pattern " + std::to_string(pattern) + " at " + std::to_string(c.cols) + "x" +
                   std::to_string(c.rows));
      const CellGrid grid = cell_grid(frame, nullptr, c.cols, c.rows, CellGlyphs::kQuadrants);
      const int line_row = 160 * c.rows / 480;
      long green = 0;
      for (int y = 0; y < c.rows; ++y) {
        for (int x = 0; x < c.cols; ++x) {
          const Cell& cell = grid.at(x, y);
          const int m = quadrant_mask(cell.glyph);
          ASSERT_GE(m, 0) << cell.glyph;
          const bool fg = m != 0, bg = m != 15;
          const auto shows = [&](int colour) {
            return (fg && cell.fg == colour) || (bg && cell.bg == colour);
          };
          if (y == line_row) {
            EXPECT_TRUE(shows(14)) << "the line at column " << x;
          }
          if (x >= c.cols / 4 && x < c.cols / 2 && y >= c.rows / 2) {
            EXPECT_TRUE(shows(2)) << "the hatch at " << x << "," << y;
          }
          green += shows(2);
        }
      }
      // A quarter of the width over the lower half, give or take the
      // edge cells.
      EXPECT_NEAR(static_cast<double>(green) / (c.cols * c.rows), 0.125, 0.02);
    }
  }
}

}  // namespace
}  // namespace graphics
