// Text in every script, in each of the three fonts: every character is a
// glyph of its own, right-to-left text reads in visual order with Arabic
// joined, and combining marks compose or sit over their base.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "graphics/raster/raster.h"
#include "graphics/text/text.h"
#include "graphics/text/unifont.h"

namespace graphics {
namespace {

Framebuffer drawn(int font, int size, const std::string& text, int x = 40, int top = 60) {
  Framebuffer frame(320, 140);
  draw_text(frame, 15, font, size, x, top, text);
  return frame;
}

bool has_ink(const Framebuffer& frame) {
  for (std::uint8_t p : frame.pixels())
    if (p != 0) return true;
  return false;
}

// A size per font at which the glyphs are big enough to differ: font 0 at
// its cell size, the stroked fonts with capitals of 22 and 28 pixels.
struct FontSize {
  int font, size;
};
constexpr FontSize kFonts[] = {{0, 1}, {0, 2}, {1, 4}, {2, 10}};

// Characters from each script; each must draw ink, unlike "?" and unlike
// every other one here.
const char* const kScripts[] = {
    // Latin-1 Supplement and Latin Extended-A
    "é",
    "è",
    "ê",
    "ë",
    "á",
    "à",
    "â",
    "ä",
    "ã",
    "å",
    "ç",
    "ñ",
    "ó",
    "ö",
    "ő",
    "ø",
    "ú",
    "ü",
    "ű",
    "ý",
    "ß",
    "ł",
    "ś",
    "ź",
    "ż",
    "č",
    "ř",
    "š",
    "ž",
    "ğ",
    "ı",
    "É",
    "Å",
    "Ç",
    "Ł",
    "Ő",
    "Ž",
    "Ø",
    "æ",
    "Ħ",
    "ŀ",
    // Greek
    "α",
    "β",
    "γ",
    "λ",
    "ω",
    "Γ",
    "Δ",
    "Σ",
    "Ω",
    "ά",
    "Ώ",
    // Cyrillic
    "Ж",
    "щ",
    "Я",
    "ё",
    "П",
    "ю",
    "ї",
    // Hebrew, Arabic
    "ש",
    "ל",
    "א",
    "ب",
    "م",
    "ع",
    // CJK, kana, Hangul, Thai, Devanagari
    "東",
    "京",
    "あ",
    "カ",
    "한",
    "국",
    "ไ",
    "ท",
    "क",
    // Other symbols
    "€",
    "✓",
};

TEST(Scripts, EveryCharacterDrawsAGlyphOfItsOwnInEveryFont) {
  for (const FontSize& f : kFonts) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " size " << f.size);
    const Framebuffer question = drawn(f.font, f.size, "?");
    std::vector<Framebuffer> seen;
    for (const char* c : kScripts) {
      Framebuffer frame = drawn(f.font, f.size, c);
      EXPECT_TRUE(has_ink(frame)) << c << " draws nothing";
      EXPECT_NE(frame.pixels(), question.pixels()) << c << " is drawn as '?'";
      for (std::size_t k = 0; k < seen.size(); ++k) {
        EXPECT_NE(frame.pixels(), seen[k].pixels()) << c << " is drawn like " << kScripts[k];
      }
      seen.push_back(std::move(frame));
    }
  }
}

// Two texts drawn side by side, b right of a, as one text.
Framebuffer side_by_side(int font, int size, const std::string& a, const std::string& b) {
  Framebuffer frame(320, 140);
  draw_text(frame, 15, font, size, 40, 60, a);
  draw_text(frame, 15, font, size, 40 + text_width(font, size, a), 60, b);
  return frame;
}

TEST(Scripts, RightToLeftTextIsDrawnInVisualOrder) {
  for (const FontSize& f : kFonts) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " size " << f.size);
    // שׁ then ל typed: ל stands left of ש.
    EXPECT_EQ(drawn(f.font, f.size, "של").pixels(),
              side_by_side(f.font, f.size, "ל", "ש").pixels());
    EXPECT_NE(drawn(f.font, f.size, "של").pixels(),
              side_by_side(f.font, f.size, "ש", "ל").pixels());
    // Left-to-right text around it keeps its place.
    EXPECT_EQ(drawn(f.font, f.size, "ab של").pixels(),
              side_by_side(f.font, f.size, "ab ל", "ש").pixels());
  }
}

TEST(Scripts, ArabicLettersTakeTheirJoinedForms) {
  for (const FontSize& f : kFonts) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " size " << f.size);
    // بب: initial beh (U+FE91) then final beh (U+FE90), drawn right to
    // left, so the final form stands on the left.
    const Framebuffer joined = drawn(f.font, f.size, "بب");
    EXPECT_EQ(joined.pixels(), side_by_side(f.font, f.size, "\uFE90", "\uFE91").pixels());
    EXPECT_NE(joined.pixels(), side_by_side(f.font, f.size, "\uFE8F", "\uFE8F").pixels())
        << "drawn in isolated forms";
    // Centred and right-aligned texts are measured on what is drawn.
    EXPECT_EQ(text_width(f.font, f.size, "بب"),
              text_width(f.font, f.size, "\uFE90") + text_width(f.font, f.size, "\uFE91"));
  }
}

// One Unifont glyph painted at 1x with its top-left at (x, y).
void paint_unifont(Framebuffer& frame, char32_t code, int x, int y) {
  const unifont::Glyph g = unifont::find(code);
  ASSERT_GT(g.width, 0) << "Unifont lacks U+" << std::hex << static_cast<unsigned>(code);
  for (int row = 0; row < unifont::kRows; ++row)
    for (int col = 0; col < g.width; ++col)
      if (g.rows[row] & (0x8000u >> col)) frame.row(y + row)[x + col] = 15;
}

// The console font has one bitmap for all forms of most Arabic letters, so
// the 8 × 8 face takes Unifont's forms, on its own base line (the row below
// its 'H'), one cell each.
TEST(Scripts, ArabicInTheBitmapFontShowsUnifontsJoinedForms) {
  constexpr int x = 40, top = 60;
  const Framebuffer h = drawn(0, 1, "H", x, top);
  int base = 0;
  for (int y = 0; y < h.height(); ++y)
    for (int c = 0; c < h.width(); ++c)
      if (h.at(c, y) != 0) base = y + 1;
  const int glyph_top = base - unifont::kBaseRow;

  struct Case {
    const char* text;
    std::vector<char32_t> forms;  // left to right
  };
  const Case cases[] = {
      {"بب", {0xFE90, 0xFE91}},           // final, initial
      {"ببب", {0xFE90, 0xFE92, 0xFE91}},  // final, medial, initial
      {"ب", {0xFE8F}},                    // isolated
      {"باب", {0xFE8F, 0xFE8E, 0xFE91}},  // alef joins on its right only
      {"تفاح", {0xFEA1, 0xFE8E, 0xFED4, 0xFE97}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Framebuffer want(320, 140);
    for (std::size_t k = 0; k < c.forms.size(); ++k)
      paint_unifont(want, c.forms[k], x + 8 * static_cast<int>(k), glyph_top);
    EXPECT_EQ(drawn(0, 1, c.text, x, top).pixels(), want.pixels());
  }
  // Joined, the two behs are not the console font's one shape twice.
  EXPECT_NE(drawn(0, 1, "بب").pixels(), side_by_side(0, 1, "\u0628", "\u0628").pixels());
  EXPECT_NE(drawn(0, 1, "\uFE90").pixels(), drawn(0, 1, "\uFE8F").pixels());
}

TEST(Scripts, CombiningMarksComposeOrSitOverTheirBase) {
  for (const FontSize& f : kFonts) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " size " << f.size);
    EXPECT_EQ(drawn(f.font, f.size, "e\u0301").pixels(), drawn(f.font, f.size, "é").pixels());
    EXPECT_EQ(drawn(f.font, f.size, "Cafe\u0301").pixels(), drawn(f.font, f.size, "Café").pixels());
    EXPECT_EQ(text_width(f.font, f.size, "A\u030A"), text_width(f.font, f.size, "Å"));
    // q has no precomposed form with a tilde: the tilde is drawn over the
    // q, which keeps its width, and adds ink only above the letter.
    const Framebuffer q = drawn(f.font, f.size, "q");
    const Framebuffer q_tilde = drawn(f.font, f.size, "q\u0303");
    EXPECT_EQ(text_width(f.font, f.size, "q\u0303"), text_width(f.font, f.size, "q"));
    EXPECT_NE(q_tilde.pixels(), q.pixels());
    int lost = 0;
    for (int y = 0; y < q.height(); ++y)
      for (int x = 0; x < q.width(); ++x) lost += q.at(x, y) != 0 && q_tilde.at(x, y) == 0;
    EXPECT_EQ(lost, 0) << "the q lost ink under its mark";
  }
}

// A character as a reader counts it (a grapheme cluster) that no face has
// is one box, however many code points it joins: a label of 14 characters
// takes no more room than 14 boxes.
TEST(Scripts, ACharacterNoFaceHasIsOneBoxWhateverItJoins) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\U0001F468\u200D\U0001F469\u200D\U0001F467b", "a\U0001F468b"},      // a family
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F468\U0001F469"},  // two flags
      {"\U0001F44D\U0001F3FD", "\U0001F44D"},                                // a skin tone
  };
  for (const FontSize& f : kFonts) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " size " << f.size);
    for (const auto& [joined, first] : cases) {
      SCOPED_TRACE(joined);
      EXPECT_EQ(text_width(f.font, f.size, joined), text_width(f.font, f.size, first));
      EXPECT_EQ(drawn(f.font, f.size, joined).pixels(), drawn(f.font, f.size, first).pixels());
    }
    // Characters of their own stay a box each.
    EXPECT_EQ(text_width(f.font, f.size, "\U0001F468\U0001F469"),
              2 * text_width(f.font, f.size, "\U0001F468"));
  }
}

TEST(Scripts, FullWidthCharactersTakeTwoCellsInTheBitmapFont) {
  // A 14-character CJK label, as the dialogue keeps it.
  const std::string label = "東京大阪京都名古屋札幌神戸福";
  for (int size : {1, 2, 3}) {
    EXPECT_EQ(text_width(0, size, label), 14 * 2 * 8 * size);
    EXPECT_EQ(text_width(0, size, "Ab"), 2 * 8 * size);
  }
  Framebuffer frame(640, 60);
  const Point end = draw_text(frame, 15, 0, 1, 0, 30, label);
  EXPECT_EQ(end.x, 14 * 16);
  // The last character is drawn whole: ink in its cells.
  bool last = false;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 13 * 16; x < 14 * 16; ++x) last |= frame.at(x, y) != 0;
  EXPECT_TRUE(last);
}

TEST(Scripts, UnifontStandsInAtTheWholeScaleNearestTheCapitals) {
  // Unifont's capitals are 10 rows: font 0 size 1 (7-pixel capitals) draws
  // it at 1x, the triplex font at size 4 (22 px) at 2x, the small font at
  // size 10 (28 px) at 3x. A full-width glyph is 16 pixels at 1x.
  EXPECT_EQ(text_width(0, 1, "東"), 16);
  EXPECT_EQ(text_width(1, 4, "東"), 32);
  EXPECT_EQ(text_width(2, 10, "東"), 48);
  EXPECT_EQ(text_width(2, 1, "東"), 16);  // never below 1x
}

}  // namespace
}  // namespace graphics

namespace graphics {
namespace {

TEST(Scripts, GlyphPolylinesAreTheStrokedFontsOwn) {
  for (int font : {1, 2}) {
    SCOPED_TRACE(font);
    GlyphPolylines h, e, e_acute, zhe;
    ASSERT_TRUE(glyph_polylines(font, U'H', h));
    int top = 0, bottom = -1000;
    for (const auto& line : h.polylines)
      for (const Point& p : line) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    EXPECT_EQ(top, -h.cap_height);
    EXPECT_EQ(bottom, 0);
    ASSERT_TRUE(glyph_polylines(font, U'e', e));
    ASSERT_TRUE(glyph_polylines(font, U'é', e_acute));
    EXPECT_GT(e_acute.polylines.size(), e.polylines.size());  // the e and its accent
    EXPECT_EQ(e_acute.advance, e.advance);
    EXPECT_TRUE(glyph_polylines(font, U'Ж', zhe));
    GlyphPolylines none;
    EXPECT_FALSE(glyph_polylines(font, U'東', none));  // drawn from Unifont
  }
  GlyphPolylines bitmap;
  EXPECT_FALSE(glyph_polylines(0, U'H', bitmap));
}

}  // namespace
}  // namespace graphics

namespace graphics {
namespace {

// Vector writers get every script as draw_text draws it: strokes for the
// Hershey glyphs and marks, runs for console and Unifont glyphs.
TEST(Scripts, TextInkGivesTheDrawnPixelsInEveryScript) {
  const std::string text = "Ж Ωά 東京 שלום بب q\u0303 e\u0301 ı ß \uE000 \x01";
  for (const FontSize& f : kFonts) {
    SCOPED_TRACE(testing::Message() << "font " << f.font << " size " << f.size);
    const int h = text_height(f.font, f.size);
    Framebuffer drawn(text_width(f.font, f.size, text) + 8 * h, 8 * h);
    Framebuffer traced = drawn;
    draw_text(drawn, 13, f.font, f.size, 2 * h, 3 * h, text);
    const TextInk ink = text_ink(f.font, f.size, 2 * h, 3 * h, text);
    for (const std::vector<Point>& stroke : ink.strokes)
      for (std::size_t k = 1; k < stroke.size(); ++k)
        draw_line(traced, stroke[k - 1].x, stroke[k - 1].y, stroke[k].x, stroke[k].y, 13);
    for (const PixelRun& run : ink.runs)
      for (int r = 0; r < run.rows; ++r) draw_span(traced, run.top + r, run.x0, run.x1, 13);
    EXPECT_EQ(traced.pixels(), drawn.pixels());
  }
}

}  // namespace
}  // namespace graphics
