// The canvas: its state, how each call uses and changes it, bar3d and
// pieslice geometry, and odd arguments.
#include "graphics/canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "graphics/raster/raster.h"
#include "graphics/text/text.h"
#include "pixels.h"

namespace graphics {
namespace {

using testing::ascii;
using testing::rows;

TEST(CanvasState, StartsWithTheDefaults) {
  Canvas c(64, 48);
  EXPECT_EQ(c.colour(), 15);
  EXPECT_EQ(c.fill_pattern(), 1);
  EXPECT_EQ(c.fill_colour(), 15);
  EXPECT_EQ(c.font(), 0);
  EXPECT_EQ(c.direction(), 0);
  EXPECT_EQ(c.text_size(), 1);
  EXPECT_EQ(c.justify_h(), kLeftText);
  EXPECT_EQ(c.justify_v(), kTopText);
  EXPECT_EQ(c.cp(), (Point{0, 0}));
  EXPECT_EQ(c.pen(), (Point{0, 0}));
  EXPECT_EQ(c.getmaxx(), 63);
  EXPECT_EQ(c.getmaxy(), 47);
  for (std::uint8_t p : c.frame().pixels()) ASSERT_EQ(p, 0);
  EXPECT_EQ(Canvas().getmaxx(), 639);
  EXPECT_EQ(Canvas().getmaxy(), 479);
}

TEST(CanvasState, ColourNumbersKeepTheirLowFourBits) {
  const struct {
    int given, kept;
  } cases[] = {{0, 0},   {7, 7},    {15, 15},     {16, 0},      {17, 1},
               {-1, 15}, {255, 15}, {INT_MIN, 0}, {INT_MAX, 15}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.given);
    Canvas c(4, 3);
    c.setcolor(k.given);
    c.setfillstyle(1, k.given);
    EXPECT_EQ(c.colour(), k.kept);
    EXPECT_EQ(c.fill_colour(), k.kept);
    c.line(0, 0, 3, 0);
    c.bar(0, 2, 3, 2);
    EXPECT_EQ(c.frame().at(3, 0), k.kept);
    EXPECT_EQ(c.frame().at(3, 2), k.kept);
  }
}

TEST(CanvasState, OddStyleArgumentsHaveDefinedResults) {
  const struct {
    int pattern, colour, kept_pattern, kept_colour;
  } fills[] = {{0, 3, 0, 3}, {7, 18, 7, 2}, {8, 5, 1, 5}, {-1, -2, 1, 14}, {INT_MAX, 1, 1, 1}};
  for (const auto& f : fills) {
    SCOPED_TRACE(f.pattern);
    Canvas c(4, 3);
    c.setfillstyle(f.pattern, f.colour);
    EXPECT_EQ(c.fill_pattern(), f.kept_pattern);
    EXPECT_EQ(c.fill_colour(), f.kept_colour);
  }
  const struct {
    int font, direction, size, kept_font, kept_direction, kept_size;
  } styles[] = {{1, 0, 5, 1, 0, 5},
                {2, 1, 8, 2, 1, 8},
                {3, 0, 5, 0, 0, 5},
                {1, 5, 0, 1, 1, 1},
                {2, 0, 11, 2, 0, 10},
                {-1, -1, INT_MIN, 0, 1, 1},
                {INT_MAX, INT_MAX, INT_MAX, 0, 1, 10}};
  for (const auto& s : styles) {
    SCOPED_TRACE(::testing::Message() << s.font << "," << s.direction << "," << s.size);
    Canvas c(4, 3);
    c.settextstyle(s.font, s.direction, s.size);
    EXPECT_EQ(c.font(), s.kept_font);
    EXPECT_EQ(c.direction(), s.kept_direction);
    EXPECT_EQ(c.text_size(), s.kept_size);
  }
  const struct {
    int h, v, kept_h, kept_v;
  } justs[] = {{2, 0, 2, 0}, {3, -1, 0, 2}, {1, 5, 1, 2}, {-1, 1, 0, 1}, {INT_MIN, INT_MAX, 0, 2}};
  for (const auto& j : justs) {
    SCOPED_TRACE(::testing::Message() << j.h << "," << j.v);
    Canvas c(4, 3);
    c.settextjustify(j.h, j.v);
    EXPECT_EQ(c.justify_h(), j.kept_h);
    EXPECT_EQ(c.justify_v(), j.kept_v);
  }
}

// Which calls move the CP and which the pen, in the order the charts use them.
TEST(CanvasState, CpAndPenMoveOnlyWithTheCallsThatOwnThem) {
  Canvas c(120, 80);
  const int h = text_height(0, 1);
  const int w2 = text_width(0, 1, "ab");
  const struct {
    const char* name;
    std::function<void()> call;
    Point cp, pen;
  } steps[] = {
      {"moveto", [&] { c.moveto(3, 4); }, {3, 4}, {3, 4}},
      {"lineto", [&] { c.lineto(10, 5); }, {10, 5}, {10, 5}},
      {"line", [&] { c.line(0, 0, 20, 20); }, {10, 5}, {10, 5}},
      {"rectangle", [&] { c.rectangle(1, 1, 30, 30); }, {10, 5}, {10, 5}},
      {"bar", [&] { c.bar(40, 40, 50, 50); }, {10, 5}, {10, 5}},
      {"outtextxy", [&] { c.outtextxy(30, 10, "ab"); }, {10, 5}, {30 + w2, 10 + h}},
      {"lineto after text", [&] { c.lineto(40, 12); }, {40, 12}, {40, 12}},
      {"bar3d", [&] { c.bar3d(60, 30, 50, 20, 4, 1); }, {40, 12}, {50, 20}},
      {"pieslice", [&] { c.pieslice(100, 50, 0, 90, 10); }, {40, 12}, {100, 50}},
      {"negative radius", [&] { c.pieslice(90, 40, 0, 90, -1); }, {40, 12}, {100, 50}},
      {"outtext, left", [&] { c.outtext("ab"); }, {40 + w2, 12}, {40 + w2, 12 + h}},
      {"clearviewport", [&] { c.clearviewport(); }, {0, 0}, {0, 0}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.call();
    EXPECT_EQ(c.cp(), s.cp);
    EXPECT_EQ(c.pen(), s.pen);
  }
}

TEST(CanvasState, LinetoStartsAtThePenNotTheCp) {
  Canvas c(80, 40);
  c.moveto(2, 30);
  c.outtextxy(10, 5, "ab");  // pen to the text's end, CP stays at (2, 30)
  const Point from = c.pen();
  c.lineto(70, 35);
  Framebuffer expected(80, 40);
  draw_text(expected, 15, 0, 1, 10, 5, "ab");
  draw_line(expected, from.x, from.y, 70, 35, 15);
  EXPECT_EQ(ascii(c.frame()), ascii(expected));
}

TEST(CanvasState, ClearviewportClearsThePictureButKeepsTheStyle) {
  Canvas c(30, 20);
  c.setcolor(4);
  c.setfillstyle(3, 5);
  c.settextstyle(2, 0, 7);
  c.settextjustify(1, 0);
  c.bar(0, 0, 29, 19);
  c.moveto(7, 8);
  c.clearviewport();
  for (std::uint8_t p : c.frame().pixels()) ASSERT_EQ(p, 0);
  EXPECT_EQ(c.cp(), (Point{0, 0}));
  EXPECT_EQ(c.pen(), (Point{0, 0}));
  EXPECT_EQ(c.colour(), 4);
  EXPECT_EQ(c.fill_pattern(), 3);
  EXPECT_EQ(c.fill_colour(), 5);
  EXPECT_EQ(c.font(), 2);
  EXPECT_EQ(c.text_size(), 7);
  EXPECT_EQ(c.justify_h(), 1);
  EXPECT_EQ(c.justify_v(), 0);
}

struct Picture {
  const char* name;
  std::function<void(Canvas&)> draw;
  std::string expected;
};

void check_pictures(int w, int h, const std::vector<Picture>& cases) {
  for (const Picture& p : cases) {
    SCOPED_TRACE(p.name);
    Canvas c(w, h);
    p.draw(c);
    EXPECT_EQ(ascii(c.frame()), p.expected);
  }
}

TEST(Bar, FillsWithoutOutline) {
  // clang-format off
  check_pictures(7, 4, {
      {"solid", [](Canvas& c) { c.setcolor(14); c.setfillstyle(1, 3); c.bar(1, 1, 4, 2); },
       rows({".......", ".3333..", ".3333..", "......."})},
      {"background pattern", [](Canvas& c) { c.bar(0, 0, 6, 3); c.setfillstyle(0, 3); c.bar(5, 3, 2, 1); },
       rows({"FFFFFFF", "FF....F", "FF....F", "FF....F"})},
  });
  // clang-format on
}

TEST(Bar3d, FillsInsideItsOutlineAndSetsTheSideAndTopBack) {
  auto bar3d = [](int l, int t, int r, int b, int depth, int top) {
    return [=](Canvas& c) {
      c.setfillstyle(1, 2);
      c.bar3d(l, t, r, b, depth, top);
    };
  };
  // Depth 4 sets the back by (+4, -3).
  // clang-format off
  const std::string with_top = rows({
      ".............",
      ".....FFFFFF..",
      "...FF...FFF..",
      "..F....F..F..",
      ".FFFFFF...F..",
      ".F2222F...F..",
      ".F2222F...F..",
      ".F2222F.FF...",
      ".F2222FF.....",
      ".FFFFFF......",
      "............."});
  const std::string no_top = rows({
      ".............",
      "..........F..",
      "........FFF..",
      ".......F..F..",
      ".FFFFFF...F..",
      ".F2222F...F..",
      ".F2222F...F..",
      ".F2222F.FF...",
      ".F2222FF.....",
      ".FFFFFF......",
      "............."});
  const std::string front = rows({
      ".............",
      ".............",
      ".............",
      ".............",
      ".FFFFFF......",
      ".F2222F......",
      ".F2222F......",
      ".F2222F......",
      ".F2222F......",
      ".FFFFFF......",
      "............."});
  const std::string narrow = rows({
      ".............",
      ".............",
      ".............",
      ".............",
      ".FF..........",
      ".FF..........",
      ".FF..........",
      ".FF..........",
      ".FF..........",
      ".FF..........",
      "............."});
  check_pictures(13, 11, {
      {"top face", bar3d(1, 4, 6, 9, 4, 1), with_top},
      {"corners swapped", bar3d(6, 9, 1, 4, 4, 7), with_top},
      {"no top face", bar3d(1, 4, 6, 9, 4, 0), no_top},
      {"depth 0", bar3d(1, 4, 6, 9, 0, 1), front},
      {"negative depth", bar3d(1, 4, 6, 9, -4, 1), front},
      {"too narrow to fill", bar3d(1, 4, 2, 9, 0, 0), narrow},
  });
  // clang-format on
}

TEST(Bar3d, ChartSizedBarHasItsFacesWhereTheChartExpects) {
  Canvas c;
  c.setcolor(14);
  c.setfillstyle(1, 3);
  c.bar3d(70, 317, 120, 450, 10, 10);
  const struct {
    int x, y, colour;
  } probes[] = {{70, 317, 14},  {120, 450, 14}, {70, 400, 14},  {120, 320, 14},  // front outline
                {130, 310, 14}, {80, 310, 14},  {130, 443, 14}, {105, 310, 14},  // back edges
                {71, 318, 3},   {119, 449, 3},                  // fill starts inside
                {125, 400, 0},  {121, 444, 0},  {100, 312, 0},  // side and top unfilled
                {131, 310, 0},  {69, 317, 0},   {70, 451, 0}};
  for (const auto& p : probes) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(c.frame().at(p.x, p.y), p.colour);
  }
}

// Pixel at distance d along angle a (degrees, counterclockwise, y down)
// from (cx, cy), shifted s pixels to the counterclockwise side of the ray.
Point polar(int cx, int cy, double d, double a, double s = 0) {
  const double r = a * std::numbers::pi / 180;
  return {cx + static_cast<int>(std::lround(d * std::cos(r) - s * std::sin(r))),
          cy - static_cast<int>(std::lround(d * std::sin(r) + s * std::cos(r)))};
}

TEST(Pieslice, SectorEdgesSitOnTheTrueAngles) {
  // The chart's sectors: 10/20/30 of 60, seven equal values, and a wrap.
  const struct {
    int start, end;
  } sectors[] = {{0, 60}, {60, 180}, {180, 360}, {51, 102}, {102, 154}, {308, 359}, {300, 60}};
  for (const auto& s : sectors) {
    SCOPED_TRACE(::testing::Message() << s.start << ".." << s.end);
    Canvas c;
    c.setfillstyle(1, 2);
    c.pieslice(319, 239, s.start, s.end, 150);
    auto at = [&](Point p) { return c.frame().at(p.x, p.y); };
    for (int d = 20; d <= 140; d += 10) {
      // 2.5 px beside each ray: inside the sector is fill, outside background.
      EXPECT_EQ(at(polar(319, 239, d, s.start, 2.5)), 2) << "d " << d;
      EXPECT_EQ(at(polar(319, 239, d, s.start, -2.5)), 0) << "d " << d;
      EXPECT_EQ(at(polar(319, 239, d, s.end, -2.5)), s.end - s.start == 1 ? 0 : 2) << "d " << d;
      EXPECT_EQ(at(polar(319, 239, d, s.end, 2.5)), 0) << "d " << d;
    }
    // On the rays themselves: the drawing colour.
    EXPECT_EQ(at(polar(319, 239, 150, s.start)), 15);
    EXPECT_EQ(at(polar(319, 239, 150, s.end)), 15);
    EXPECT_EQ(at({319, 239}), 15);
  }
}

TEST(Pieslice, WholeCircleIsARoundDiscWithItsArcOnTheRadius) {
  Canvas c;
  c.setcolor(14);
  c.setfillstyle(1, 4);
  c.pieslice(319, 239, 0, 360, 150);
  for (int y = 0; y <= c.getmaxy(); ++y) {
    for (int x = 0; x <= c.getmaxx(); ++x) {
      const double dist = std::hypot(x - 319, y - 239);
      const int colour = c.frame().at(x, y);
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      if (y == 239 && x >= 319 && x <= 469) {
        ASSERT_EQ(colour, 14);  // the radius at 0 degrees
      } else if (dist < 149) {
        ASSERT_EQ(colour, 4);
      } else if (dist > 151) {
        ASSERT_EQ(colour, 0);  // so the arc lies within a pixel of the radius
      }
    }
  }
  // The outline is closed: no fill pixel has a background neighbour.
  for (int y = 1; y < c.getmaxy(); ++y) {
    for (int x = 1; x < c.getmaxx(); ++x) {
      if (c.frame().at(x, y) != 4) continue;
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      ASSERT_NE(c.frame().at(x - 1, y), 0);
      ASSERT_NE(c.frame().at(x + 1, y), 0);
      ASSERT_NE(c.frame().at(x, y - 1), 0);
      ASSERT_NE(c.frame().at(x, y + 1), 0);
    }
  }
}

TEST(Pieslice, AnglesNormaliseLikeTheClassicCall) {
  auto picture = [](int start, int end, int radius = 50) {
    Canvas c(160, 120);
    c.setfillstyle(1, 6);
    c.pieslice(80, 60, start, end, radius);
    return ascii(c.frame());
  };
  const struct {
    int start, end, same_start, same_end;
  } same[] = {
      {-60, 60, 300, 60},
      {300, 420, 300, 60},
      {400, 460, 40, 100},
      {60, 0, 60, 360},
      {360, 720, 0, 360},
      {-360, 0, 0, 360},
      {0, 1000, 0, 360},
      {10, -350, 10, 10},
      {370, 10, 10, 10},
      {INT_MIN, INT_MAX, 232, 592},
      {INT_MAX, INT_MIN, 127, 232},
  };
  for (const auto& s : same) {
    SCOPED_TRACE(::testing::Message() << s.start << ".." << s.end);
    EXPECT_EQ(picture(s.start, s.end), picture(s.same_start, s.same_end));
  }
  // end == start draws the radius alone: exactly the pixels of its line.
  Canvas line(160, 120);
  line.line(80, 60, 80 + 35, 60 - 35);  // 45 degrees, r = 50: (35.36, 35.36) rounded
  EXPECT_EQ(picture(45, 45), ascii(line.frame()));
  EXPECT_NE(picture(0, 360), picture(0, 359));
}

TEST(Pieslice, OddRadiiAndPositionsStayDefined) {
  Canvas c(40, 30);
  c.setfillstyle(1, 2);
  c.pieslice(20, 15, 0, 90, -5);
  for (std::uint8_t p : c.frame().pixels()) ASSERT_EQ(p, 0);

  c.pieslice(20, 15, 0, 90, 0);
  Framebuffer dot(40, 30);
  dot.row(15)[20] = 15;
  EXPECT_EQ(ascii(c.frame()), ascii(dot));

  // A radius past the frame: the disc covers it all but the 0-degree radius.
  for (int radius : {INT_MAX, Canvas::kMaxRadius, 100000}) {
    SCOPED_TRACE(radius);
    c.clearviewport();
    c.pieslice(20, 15, 0, 360, radius);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(c.frame().at(x, y), y == 15 && x >= 20 ? 15 : 2);
  }
  // Centres far away draw nothing, whatever the radius.
  c.clearviewport();
  for (int x : {INT_MIN, INT_MAX})
    for (int y : {INT_MIN, INT_MAX}) c.pieslice(x, y, 0, 360, INT_MAX);
  for (std::uint8_t p : c.frame().pixels()) ASSERT_EQ(p, 0);
}

TEST(Clipping, ExtremeArgumentsNeverLeaveTheFrame) {
  // ASan/UBSan catch a stray write or an overflow; the pixels show the clip.
  Canvas c(9, 7);
  c.setfillstyle(1, 2);
  c.bar3d(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 1);
  for (std::uint8_t p : c.frame().pixels()) ASSERT_EQ(p, 2);
  c.clearviewport();
  c.bar3d(INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, INT_MAX, 1);
  c.bar3d(INT_MIN, INT_MIN, INT_MIN + 3, INT_MIN + 3, INT_MAX, 1);
  c.rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  c.line(INT_MIN, INT_MAX, INT_MAX, INT_MIN);
  c.moveto(INT_MIN, INT_MIN);
  c.lineto(INT_MAX, INT_MIN);
  c.outtextxy(INT_MAX, INT_MIN, "far");
  c.settextjustify(kRightText, kBottomText);
  c.outtextxy(INT_MIN, INT_MAX, "far");
  for (std::uint8_t p : c.frame().pixels()) ASSERT_EQ(p, 0);
  // The CP and the pen saturate instead of wrapping.
  c.settextjustify(kLeftText, kTopText);
  c.moveto(INT_MAX - 1, INT_MAX - 1);
  c.outtext("abc");
  EXPECT_EQ(c.cp(), (Point{INT_MAX, INT_MAX - 1}));
  EXPECT_EQ(c.pen(), (Point{INT_MAX, INT_MAX}));
}

}  // namespace
}  // namespace graphics

namespace graphics {
namespace {

// Every call of a chart's kinds, in odd states: clipped, reversed corners,
// patterns, whole and empty sectors, text in all fonts and justifications.
void busy_drawing(Canvas& c) {
  c.setcolor(14);
  c.line(-20, 5, 300, 470);
  c.rectangle(600, 400, 20, 30);
  c.setfillstyle(3, 4);
  c.bar(700, 10, 500, 90);
  c.bar3d(70, 50, 120, 450, 10, 1);
  c.setfillstyle(7, 9);
  c.bar3d(630, 300, 660, 200, 25, 0);
  c.setfillstyle(1, 2);
  c.pieslice(319, 239, 0, 360, 150);
  c.setfillstyle(5, 3);
  c.pieslice(319, 239, 300, 60, 120);
  c.pieslice(100, 100, 45, 45, 40);
  c.moveto(40, 50);
  c.lineto(50, 50);
  for (int font = 0; font <= 2; ++font) {
    c.settextstyle(font, 0, 2 + 2 * font);
    c.settextjustify(font, 2 - font);
    c.outtextxy(320, 100 + 60 * font, "Zürich <&> 42%");
    c.outtext("?\xff");
  }
}

TEST(DisplayList, KeptShapesPaintTheSameFrameAndRecordingChangesNoPixel) {
  Canvas plain, recorded;
  EXPECT_EQ(recorded.display_list(), nullptr);
  recorded.set_recording(true);
  ASSERT_NE(recorded.display_list(), nullptr);
  busy_drawing(plain);
  busy_drawing(recorded);
  EXPECT_EQ(recorded.frame().pixels(), plain.frame().pixels());

  // Painting the shapes again, from a copy that outlives the canvas's own
  // list, gives the frame the calls drew.
  DisplayList copy = *recorded.display_list();
  recorded.set_recording(false);
  EXPECT_EQ(recorded.display_list(), nullptr);
  Framebuffer replay;
  for (const Shape& s : copy.shapes()) paint(replay, s);
  EXPECT_EQ(replay.pixels(), plain.frame().pixels());
  int texts = 0;
  for (const Shape& s : copy.shapes()) {
    if (const auto* t = std::get_if<TextShape>(&s)) {
      ++texts;
      EXPECT_TRUE(t->text == "Zürich <&> 42%" || t->text == "?\xff") << t->text;
    }
  }
  EXPECT_EQ(texts, 6);
}

TEST(DisplayList, ClearviewportStartsTheListAgain) {
  Canvas c;
  c.set_recording(true);
  busy_drawing(c);
  EXPECT_GT(c.display_list()->shapes().size(), 10u);
  c.clearviewport();
  EXPECT_TRUE(c.display_list()->shapes().empty());
  c.line(1, 1, 5, 5);
  ASSERT_EQ(c.display_list()->shapes().size(), 1u);
  const auto* line = std::get_if<LineShape>(&c.display_list()->shapes()[0]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->a, (Point{1, 1}));
  EXPECT_EQ(line->b, (Point{5, 5}));
  EXPECT_EQ(line->colour, 14);  // the colour outlives the clearing
}

}  // namespace
}  // namespace graphics
