// Text in the three fonts: measures, fallbacks, glyph shapes, boxes, the
// charts' layout needs and clipping.
#include "graphics/text/text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/raster/raster.h"

namespace graphics {
namespace {

struct Ink {
  int left, top, right, bottom;  // inclusive
};

// The bounding box of every non-zero pixel, or nothing for a blank frame.
std::optional<Ink> ink(const Framebuffer& frame) {
  std::optional<Ink> box;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (frame.at(x, y) == 0) continue;
      if (!box) box = Ink{x, y, x, y};
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

Framebuffer drawn(int font, int size, std::string_view text, int width = 640, int height = 160,
                  int x = 20, int top = 40) {
  Framebuffer frame(width, height);
  draw_text(frame, 15, font, size, x, top, text);
  return frame;
}

// ---- Measures -------------------------------------------------------------

struct Measure {
  int font, size;
  const char* text;
  int width, height;
};

// Expected values worked out by hand from the font files: the console
// cell is 8 × 8; in rowmant.jhf 'H' spans 24 units and 'i' 12, in
// rowmans.jhf 'H' spans 22 and 'i' 8; capitals are 21 units tall in both.
// Pixels per unit at size 4: 15/14 for font 1, 1/3 for font 2; results
// round to nearest, halves away from zero.
constexpr Measure kMeasures[] = {
    {0, 1, "Hi", 16, 8},
    {0, 3, "Hi", 48, 24},
    {0, 10, "Hi", 160, 80},
    {0, 1, "\xc3\xa9t\xc3\xa9", 24, 8},  // "été": three characters, not five bytes
    {0, 2, "", 0, 16},
    {1, 1, "H", 15, 14},   // 24·15/14·3/5 = 15.4; 21·9/14 = 13.5
    {1, 4, "H", 26, 23},   // 25.7; 22.5
    {1, 5, "H", 34, 30},   // 34.3; 30
    {1, 5, "Hi", 51, 30},  // 36 units: 51.4
    {1, 10, "H", 103, 90},
    {2, 1, "H", 4, 4},     // 22/5 = 4.4; 4.2
    {2, 4, "H", 7, 7},     // 7.3; 7
    {2, 5, "HiH", 23, 9},  // 52 units · 4/9 = 23.1; 9.3
    {2, 8, "H", 18, 18},   // 18.3; 17.5
    {2, 10, "Hi", 40, 28},
    {0, 0, "H", 8, 8},     // sizes below 1 count as 1
    {2, 11, "H", 29, 28},  // above 10 as 10: 29.3
    {7, 1, "Hi", 16, 8},   // an unknown font is the bitmap font
};

TEST(TextMeasure, WidthsAndHeightsFollowTheFontData) {
  for (const Measure& m : kMeasures) {
    SCOPED_TRACE(testing::Message()
                 << "font " << m.font << " size " << m.size << " \"" << m.text << "\"");
    EXPECT_EQ(text_width(m.font, m.size, m.text), m.width);
    EXPECT_EQ(text_height(m.font, m.size), m.height);
  }
}

// ---- Characters the font lacks and malformed UTF-8 ------------------------

struct Fallback {
  int font;
  const char* text;
  const char* same_as;  // drawn exactly like this
};

// A character that no font has is drawn as U+FFFD, a box; only bytes that
// are not UTF-8 become '?'.
constexpr Fallback kFallbacks[] = {
    {0, "a\x7fz", "a\uFFFDz"},            // DEL: a control character, no font draws it
    {2, "a\tb", "a\uFFFDb"},              // control character
    {1, "\xee\x80\x80", "\uFFFD"},        // private use
    {0, "\xf0\x9f\x98\x80!", "\uFFFD!"},  // beyond the Basic Multilingual Plane
    {2, "\xf0\x9f\x98\x80!", "\uFFFD!"},
    {0, "\xc3", "?"},                 // cut short at the end
    {0, "\xc3x", "?x"},               // cut short before a character
    {0, "\xe2\x82x", "?x"},           // longest valid prefix is one '?'
    {0, "\x80\xbf", "??"},            // stray continuation bytes
    {0, "\xc0\xaf", "??"},            // overlong '/'
    {0, "\xe0\x80\xaf", "???"},       // overlong, three bytes
    {0, "\xed\xa0\x80", "???"},       // a UTF-16 surrogate
    {0, "\xf4\x90\x80\x80", "????"},  // beyond U+10FFFF
    {0, "\xfe\xff", "??"},            // bytes never used in UTF-8
    {1, "A\xc3", "A?"},
    {2, "\xe2\x82", "?"},
};

TEST(TextFallback, LackingCharactersDrawAsABoxAndMalformedBytesAsQuestionMarks) {
  for (const Fallback& f : kFallbacks) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " expected \"" << f.same_as << "\"");
    EXPECT_EQ(text_width(f.font, 4, f.text), text_width(f.font, 4, f.same_as));
    EXPECT_EQ(drawn(f.font, 4, f.text).pixels(), drawn(f.font, 4, f.same_as).pixels());
  }
  // The box is not '?'.
  for (int font : {0, 1, 2})
    EXPECT_NE(drawn(font, 4, "\uFFFD").pixels(), drawn(font, 4, "?").pixels()) << font;
}

TEST(TextFallback, ANulByteInsideTheViewIsACharacterNotAnEnd) {
  const std::string_view text("a\0b", 3);
  EXPECT_EQ(text_width(0, 1, text), 24);
  EXPECT_EQ(drawn(0, 1, text).pixels(), drawn(0, 1, "a\uFFFDb").pixels());
}

// ---- Console font glyphs against the PSF file itself ----------------------

// The console font file read here on its own: PSF1 header, 256 glyphs of
// 8 bytes, then per glyph its code points (16-bit LE) up to 0xFFFF, with
// 0xFFFE starting sequences that do not map single characters.
class ConsoleFont : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    gzFile in = gzopen(CONSOLE_FONT, "rb");
    ASSERT_NE(in, nullptr) << CONSOLE_FONT;
    std::uint8_t buf[4096];
    for (int got; (got = gzread(in, buf, sizeof buf)) > 0;)
      data().insert(data().end(), buf, buf + got);
    gzclose(in);
    ASSERT_GT(data().size(), 4u + 256 * 8);
    ASSERT_EQ(data()[0], 0x36);
    ASSERT_EQ(data()[1], 0x04);
    ASSERT_EQ(data()[3], 8);
  }
  // A file that failed to load stops each test here, not on a bad index.
  void SetUp() override { ASSERT_GT(data().size(), 4u + 256 * 8); }
  static std::vector<std::uint8_t>& data() {
    static std::vector<std::uint8_t> bytes;
    return bytes;
  }
  // The first glyph whose table entry lists code, or -1.
  static int glyph_of(unsigned code) {
    std::size_t at = 4 + 256 * 8;
    for (int glyph = 0; glyph < 256; ++glyph) {
      bool sequence = false;
      for (;;) {
        const unsigned c = data()[at] | (data()[at + 1] << 8);
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) sequence = true;
        if (!sequence && c == code) return glyph;
      }
    }
    return -1;
  }
  static bool bit(int glyph, int x, int y) { return (data()[4 + glyph * 8 + y] >> (7 - x)) & 1; }
  // Every pixel of the cell at (x0, top) is lit exactly where the glyph's
  // scaled bit is set.
  static void expect_cell(const Framebuffer& frame, int glyph, int size, int x0, int top) {
    for (int y = 0; y < 8 * size; ++y) {
      for (int x = 0; x < 8 * size; ++x) {
        ASSERT_EQ(frame.at(x0 + x, top + y) != 0, bit(glyph, x / size, y / size))
            << "glyph " << glyph << " size " << size << " pixel (" << x << ", " << y << ")";
      }
    }
  }
};

TEST_F(ConsoleFont, GlyphsMatchTheFileAtEverySizeAndUtf8PicksTheMappedGlyph) {
  struct Case {
    const char* text;
    unsigned code;
  };
  const Case cases[] = {
      {"A", 'A'}, {"g", 'g'}, {"\xc3\xa9", 0xE9}, {"\xc3\x9f", 0xDF}, {"\xe2\x82\xac", 0x20AC}};
  const int question = glyph_of('?');
  for (const Case& c : cases) {
    const int glyph = glyph_of(c.code);
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.code);
    ASSERT_GE(glyph, 0) << "the file lacks it";
    EXPECT_NE(glyph, question);
    for (int size : {1, 2, 5}) {
      Framebuffer frame(100, 60);
      draw_text(frame, 9, 0, size, 3, 2, c.text);
      expect_cell(frame, glyph, size, 3, 2);
      // Nothing outside the cell.
      const auto box = ink(frame);
      ASSERT_TRUE(box);
      EXPECT_GE(box->left, 3);
      EXPECT_LE(box->right, 3 + 8 * size - 1);
      EXPECT_GE(box->top, 2);
      EXPECT_LE(box->bottom, 2 + 8 * size - 1);
    }
  }
}

TEST_F(ConsoleFont, CharactersFollowEachOtherCellByCellInTheColourGiven) {
  Framebuffer frame(100, 20);
  const Point end = draw_text(frame, 9, 0, 1, 10, 4,
                              "A\xc3\xa9"
                              "A");
  EXPECT_EQ(end, (Point{34, 12}));
  expect_cell(frame, glyph_of('A'), 1, 10, 4);
  expect_cell(frame, glyph_of(0xE9), 1, 18, 4);
  expect_cell(frame, glyph_of('A'), 1, 26, 4);
  for (std::uint8_t p : frame.pixels()) ASSERT_TRUE(p == 0 || p == 9);
}

// ---- Stroked text and its box ---------------------------------------------

// Capitals and digits sit on the base line and reach the cap height, so
// their ink fills the box from its top row to its base line exactly.
TEST(StrokedText, InkOfCapitalsAndDigitsFillsTheBoxAndThePenEndsOnTheBaseLine) {
  const char* text = "HEIZ0";
  for (int font : {1, 2}) {
    for (int size : {1, 2, 4, 5, 8, 10}) {
      SCOPED_TRACE(testing::Message() << "font " << font << " size " << size);
      const int w = text_width(font, size, text);
      const int h = text_height(font, size);
      Framebuffer frame(640, 200);
      const Point end = draw_text(frame, 15, font, size, 20, 40, text);
      EXPECT_EQ(end, (Point{20 + w, 40 + h}));
      const auto box = ink(frame);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->top, 40);
      EXPECT_EQ(box->bottom, 40 + h);
      EXPECT_GE(box->left, 20);
      EXPECT_LE(box->right, 20 + w);
      // Side bearings: the ink starts and ends near the box's sides.
      EXPECT_LE(box->left - 20, w / 5 + 1);
      EXPECT_LE(20 + w - box->right, w / 5 + 1);
    }
  }
}

TEST(StrokedText, DescendersHangBelowTheBaseLineAndTheWidthIsTheSumOfAdvances) {
  for (int font : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "font " << font);
    const int h = text_height(font, 8);
    const auto box = ink(drawn(font, 8, "gpqy"));
    ASSERT_TRUE(box);
    EXPECT_GT(box->bottom, 40 + h);
    EXPECT_LT(box->bottom, 40 + h + h / 2);
    // Widths add up, give or take one pixel of rounding per part.
    const int whole = text_width(font, 8, "Wide text");
    EXPECT_NEAR(whole, text_width(font, 8, "Wide") + text_width(font, 8, " text"), 1);
  }
}

// rowmant.jhf gives 'J' a zero advance; the generator widens it so it does
// not overprint the next letter.
TEST(StrokedText, TriplexJHasRoomOfItsOwn) {
  EXPECT_GT(text_width(1, 4, "J"), text_height(1, 4) / 3);
  const auto j = ink(drawn(1, 4, "J"));
  const auto k = ink(drawn(1, 4, "K", 640, 160, 20 + text_width(1, 4, "J")));
  ASSERT_TRUE(j && k);
  EXPECT_LT(j->right, k->left);
}

TEST(StrokedText, TextDrawsInTheColourGivenOnly) {
  Framebuffer frame(300, 80);
  draw_text(frame, 4, 1, 5, 5, 5, "Ag");
  bool any = false;
  for (std::uint8_t p : frame.pixels()) {
    ASSERT_TRUE(p == 0 || p == 4);
    any |= p == 4;
  }
  EXPECT_TRUE(any);
}

// ---- The charts' fixed layouts --------------------------------------------

TEST(ChartLayout, TitleCapitalsAreAbout30PixelsTall) {
  const int h = text_height(1, 5);
  EXPECT_GE(h, 28);
  EXPECT_LE(h, 32);
}

TEST(ChartLayout, SmallFontCapitalsAreAbout7PixelsAtSize4) {
  const int h = text_height(2, 4);
  EXPECT_GE(h, 6);
  EXPECT_LE(h, 8);
}

// A label at size 5 with its top at y = 455, descenders and all, ends on
// the 640 × 480 screen (drawn on a taller frame so that nothing is clipped).
TEST(ChartLayout, LabelUnderTheBarAxisEndsAboveTheScreenBottom) {
  Framebuffer frame(640, 520);
  draw_text(frame, 15, 2, 5, 200, 455, "Jumpy_gq|y(),");
  const auto box = ink(frame);
  ASSERT_TRUE(box);
  EXPECT_GE(box->top, 452);  // parentheses may rise a little above the capitals
  EXPECT_LE(box->bottom, 479);
}

// A value at size 8 written 30 px above a bar's front top edge clears the
// bar's top face, which rises 7 px above that edge.
TEST(ChartLayout, ValueAboveABarClearsItsTopFace) {
  const int bar_top = 300;
  Framebuffer frame(640, 480);
  draw_text(frame, 15, 2, 8, 100, bar_top - 30, "-1234567890");
  const auto box = ink(frame);
  ASSERT_TRUE(box);
  EXPECT_GE(box->top, bar_top - 30);
  EXPECT_LT(box->bottom, bar_top - 7);
}

// ---- Clipping -------------------------------------------------------------

// Text drawn on a small frame at any offset must equal the same text drawn
// on a large frame, cut to the small frame's window: nothing lost, nothing
// written outside (a write past a row's end would land on the next row).
TEST(TextClipping, PartlyOffFrameTextEqualsTheVisiblePartOfTheWholeText) {
  constexpr int kW = 48, kH = 24, kMargin = 200;
  const char* text = "Wg\xc3\xa9|";
  struct Case {
    int font, size, x, top;
  };
  const Case cases[] = {
      {0, 1, -5, -3},
      {0, 3, 30, 10},
      {0, 2, -20, 12},
      {0, 1, 44, 20},
      {1, 4, -15, -10},
      {1, 5, 25, 5},
      {1, 2, 10, -14},
      {1, 5, -300, 0},
      {2, 8, -8, 4},
      {2, 5, 36, 15},
      {2, 10, -30, -30},
      {2, 4, 0, 22},
      {1, 10, 0, 500},
      {0, 4, -1000000, -1000000},
      {2, 8, 1000000, 0},
      // Far away: positions must not overflow on the way.
      {0, 10, INT_MAX, INT_MAX},
      {1, 10, INT_MAX - 9, INT_MIN},
      {2, 10, INT_MIN, INT_MAX - 3},
      {0, 1, INT_MIN, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font << " size " << c.size << " at (" << c.x
                                    << ", " << c.top << ")");
    Framebuffer small(kW, kH);
    const Point end = draw_text(small, 14, c.font, c.size, c.x, c.top, text);
    const auto saturated = [](std::int64_t v) {
      return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
    };
    EXPECT_EQ(end, (Point{saturated(std::int64_t{c.x} + text_width(c.font, c.size, text)),
                          saturated(std::int64_t{c.top} + text_height(c.font, c.size))}));
    if (c.x < -kMargin || c.x > kMargin || c.top < -kMargin || c.top > kMargin) {
      EXPECT_FALSE(ink(small));
      continue;
    }
    Framebuffer big(kW + 2 * kMargin, kH + 2 * kMargin);
    draw_text(big, 14, c.font, c.size, c.x + kMargin, c.top + kMargin, text);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(small.at(x, y), big.at(x + kMargin, y + kMargin)) << "(" << x << ", " << y << ")";
      }
    }
  }
}

// ---- Glyph cache ----------------------------------------------------------

// Glyphs are drawn from masks made once; with the cache off they are drawn
// stroke by stroke and span by span. Both must give the same pixels for
// every glyph, at many sub-pixel phases (the dots before the text shift
// every glyph's origin), over a busy background that must show through,
// and cut by every edge of the frame. The first cached draw makes the
// masks and the second reuses them; large sizes also fill the cache's
// budget, past which glyphs are walked again.
TEST(GlyphCache, MaskedGlyphsEqualWalkedGlyphsAtEveryFontSizeAndPhase) {
  std::string charset;
  for (char c = ' '; c <= '~'; ++c) charset += c;
  charset += "\xc3\xa9\xe2\x82\xac";  // é, and € which the fonts lack
  const auto background = [](Framebuffer& f) {
    for (int y = 0; y < f.height(); ++y)
      for (int x = 0; x < f.width(); ++x) f.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y) % 15);
  };
  struct Place {
    int dx, top;    // from the left edge; top from the frame's own top
    int cut_right;  // pixels of the text's width the frame leaves out
  };
  for (int font = 0; font <= 2; ++font) {
    for (int size = 1; size <= 10; ++size) {
      const int w = text_width(font, size, "......." + charset);
      const int h = text_height(font, size);
      const Place places[] = {{0, h, 0},      {3, h, 0}, {-h / 2 - 1, h, 0},
                              {0, -h / 2, 0}, {0, h, h}, {5, 2 * h - 1, w / 3}};
      for (int dots = 0; dots < 8; ++dots) {
        const std::string text = std::string(static_cast<std::size_t>(dots), '.') + charset;
        for (const Place& p : places) {
          if (dots > 0 && &p != &places[0]) continue;  // the phases need no second placing
          SCOPED_TRACE(testing::Message() << "font " << font << " size " << size << " dots " << dots
                                          << " at " << p.dx << ", " << p.top);
          Framebuffer walked(std::max(8, w + 20 - p.cut_right), 3 * h);
          background(walked);
          Framebuffer first = walked, second = walked;
          set_glyph_cache(false);
          draw_text(walked, 13, font, size, p.dx, p.top, text);
          set_glyph_cache(true);
          draw_text(first, 13, font, size, p.dx, p.top, text);
          draw_text(second, 13, font, size, p.dx, p.top, text);
          ASSERT_EQ(first.pixels(), walked.pixels());
          ASSERT_EQ(second.pixels(), walked.pixels());
        }
      }
    }
  }
}

// What vector writers get of a text must be what draw_text draws: the
// strokes joined by draw_line, or the runs filled, give exactly its pixels,
// for every font and size, at several sub-pixel phases, with accented
// letters, a character drawn from Unifont (€ in the stroked fonts, as
// pixel runs) and malformed bytes (drawn as '?') among them.
TEST(TextInk, StrokesAndRunsGiveTheDrawnPixelsAtEveryFontAndSize) {
  std::string charset;
  for (char c = ' '; c <= '~'; ++c) charset += c;
  charset += "\xc3\xa9\xc3\x9f\xe2\x82\xac\xff\xc3";  // é ß €, bad bytes
  for (int font = 0; font <= 2; ++font) {
    for (int size = 1; size <= 10; ++size) {
      for (int dots = 0; dots < 4; ++dots) {
        const std::string text = std::string(static_cast<std::size_t>(dots), '.') + charset;
        SCOPED_TRACE(testing::Message() << "font " << font << " size " << size << " dots " << dots);
        const int h = text_height(font, size);
        Framebuffer drawn(text_width(font, size, text) + 4 * h, 4 * h);
        Framebuffer traced = drawn;
        const int x = h, top = h;
        draw_text(drawn, 13, font, size, x, top, text);
        const TextInk ink = text_ink(font, size, x, top, text);
        EXPECT_EQ(ink.strokes.empty(), font == 0);
        EXPECT_FALSE(ink.runs.empty());  // font 0's glyphs; Unifont's € in the others
        for (const std::vector<Point>& stroke : ink.strokes) {
          for (std::size_t k = 1; k < stroke.size(); ++k) {
            draw_line(traced, stroke[k - 1].x, stroke[k - 1].y, stroke[k].x, stroke[k].y, 13);
          }
        }
        for (const PixelRun& run : ink.runs) {
          for (int r = 0; r < run.rows; ++r) draw_span(traced, run.top + r, run.x0, run.x1, 13);
        }
        ASSERT_EQ(traced.pixels(), drawn.pixels());
      }
    }
  }
}

}  // namespace
}  // namespace graphics
