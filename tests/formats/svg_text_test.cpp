// The texts of an SVG document: well-formed UTF-8 that XML allows, as the
// program's one UTF-8 check cuts it, each malformed sequence U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "graphics/displaylist.h"
#include "graphics/formats/svg.h"
#include "tests/graphics/utf8_cases.h"

namespace {

const std::string kFffd = "\uFFFD";

std::string title_of(const std::string& text) {
  const std::string doc = graphics::svg_document(graphics::DisplayList(), 8, 8, text, "");
  const std::size_t from = doc.find("<title>") + 7, to = doc.find("</title>");
  return doc.substr(from, to - from);
}

TEST(SvgText, MalformedSequencesAreOneReplacementEach) {
  for (const utf8_cases::Case& c : utf8_cases::cases()) {
    std::string want;
    for (const utf8_cases::Piece& p : c.pieces) want += p.valid ? p.bytes : kFffd;
    EXPECT_EQ(title_of(c.text()), want) << c.name;
  }
}

TEST(SvgText, CharactersXmlForbidsOrMarksUp) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a & \"b\" 'c'>", "&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;"},
      {"a\tb\x01\x1F\x7F", "a\tb" + kFffd + kFffd + "\x7F"},
      // Noncharacters that XML excludes: one replacement each, as any
      // other character it cannot carry.
      {"x\uFFFEy\uFFFFz\uFFFD", "x" + kFffd + "y" + kFffd + "z" + kFffd},
      // Direction controls are the chart's text as typed: a viewer that
      // shows the title lays them out.
      {"\u202Eabc\u202C \u2067d\u2069", "\u202Eabc\u202C \u2067d\u2069"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(title_of(text), shown) << text;
}

}  // namespace

namespace {

// A pixel's centre is half a unit right of and below its corner, also for
// pixels left of or above the frame (pixel -4's is -3.5, not -4.5).
TEST(SvgShapes, PixelCentresOffTheFrameToo) {
  graphics::DisplayList list;
  list.add(graphics::LineShape{{-4, -1}, {10, 20}, 15});
  list.add(graphics::LineShape{{3, 4}, {-1, 9}, 15});
  const std::string doc = graphics::svg_document(list, 8, 8, "", "");
  EXPECT_NE(doc.find("d=\"M-3.5 -0.5L10.5 20.5\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("d=\"M3.5 4.5L-0.5 9.5\""), std::string::npos) << doc;
}

}  // namespace
