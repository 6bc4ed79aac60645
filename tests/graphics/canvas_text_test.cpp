// Text on the canvas: where justification puts the text box, and how the
// CP and the pen follow. Expectations are built from text/text.h's measures and
// draw_text, so they hold whatever the glyphs look like.
#include <gtest/gtest.h>

#include <string_view>

#include "graphics/canvas.h"
#include "graphics/text/text.h"
#include "pixels.h"

namespace graphics {
namespace {

using testing::ascii;

struct Style {
  int font, size;
};

constexpr Style kStyles[] = {{0, 1}, {0, 2}, {1, 5}, {2, 5}, {2, 8}};
constexpr std::string_view kText = "Ag%7";

class Justify : public ::testing::TestWithParam<Style> {};

TEST_P(Justify, PlacesTheBoxByItsAnchorForAllNinePairs) {
  const auto [font, size] = GetParam();
  const int w = text_width(font, size, kText);
  const int h = text_height(font, size);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const Point anchor{150, 90};
  // Left edge by horizontal justification, top edge by vertical.
  const int lefts[] = {anchor.x, anchor.x - w / 2, anchor.x - w};
  const int tops[] = {anchor.y - h, anchor.y - h / 2, anchor.y};
  for (int jh = 0; jh <= 2; ++jh) {
    for (int jv = 0; jv <= 2; ++jv) {
      SCOPED_TRACE(::testing::Message() << "justify " << jh << "," << jv);
      Framebuffer expected(300, 180);
      draw_text(expected, 14, font, size, lefts[jh], tops[jv], kText);
      const Point text_end{lefts[jh] + w, tops[jv] + h};  // on the base line

      Canvas at_point(300, 180);
      at_point.setcolor(14);
      at_point.settextstyle(font, 0, size);
      at_point.settextjustify(jh, jv);
      at_point.moveto(5, 6);
      at_point.outtextxy(anchor.x, anchor.y, kText);
      EXPECT_EQ(ascii(at_point.frame()), ascii(expected));
      EXPECT_EQ(at_point.pen(), text_end);
      EXPECT_EQ(at_point.cp(), (Point{5, 6}));

      Canvas at_cp(300, 180);
      at_cp.setcolor(14);
      at_cp.settextstyle(font, 0, size);
      at_cp.settextjustify(jh, jv);
      at_cp.moveto(anchor.x, anchor.y);
      at_cp.outtext(kText);
      EXPECT_EQ(ascii(at_cp.frame()), ascii(expected));
      EXPECT_EQ(at_cp.pen(), text_end);
      // Only left-justified text moves the CP, by its width.
      EXPECT_EQ(at_cp.cp(), (Point{jh == kLeftText ? anchor.x + w : anchor.x, anchor.y}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, Justify, ::testing::ValuesIn(kStyles), [](const auto& info) {
  return "font" + std::to_string(info.param.font) + "size" + std::to_string(info.param.size);
});

TEST(CanvasText, ScaleTickStartsWhereARightAlignedNumberEnds) {
  // The bar chart's scale: number right-aligned on (40, t), then lineto(50, t).
  for (const Style s : kStyles) {
    SCOPED_TRACE(::testing::Message() << "font " << s.font << " size " << s.size);
    Canvas c;
    c.settextstyle(s.font, 0, s.size);
    c.moveto(40, 210);
    c.settextjustify(kRightText, kBottomText);
    c.outtext("27");
    EXPECT_EQ(c.pen(), (Point{40, 210}));
    c.lineto(50, 210);
    Framebuffer expected;
    draw_text(expected, 15, s.font, s.size, 40 - text_width(s.font, s.size, "27"),
              210 - text_height(s.font, s.size), "27");
    for (int x = 40; x <= 50; ++x) expected.row(210)[x] = 15;
    EXPECT_EQ(ascii(c.frame()), ascii(expected));
  }
}

TEST(CanvasText, LeftAlignedPiecesFollowEachOther) {
  // The pie chart's percentage: the number, then "%" right after it.
  Canvas c;
  c.moveto(397, 91);
  c.outtext("33");
  c.outtext("%");
  const int w33 = text_width(0, 1, "33");
  Framebuffer expected;
  draw_text(expected, 15, 0, 1, 397, 91, "33");
  draw_text(expected, 15, 0, 1, 397 + w33, 91, "%");
  EXPECT_EQ(ascii(c.frame()), ascii(expected));
  EXPECT_EQ(c.cp(), (Point{397 + w33 + text_width(0, 1, "%"), 91}));
}

TEST(CanvasText, OtherDirectionsDrawHorizontally) {
  Canvas horizontal(200, 60), vertical(200, 60);
  horizontal.settextstyle(2, 0, 5);
  vertical.settextstyle(2, 1, 5);
  horizontal.moveto(10, 10);
  vertical.moveto(10, 10);
  horizontal.outtext("Up");
  vertical.outtext("Up");
  EXPECT_EQ(ascii(vertical.frame()), ascii(horizontal.frame()));
  EXPECT_EQ(vertical.cp(), horizontal.cp());
}

}  // namespace
}  // namespace graphics
