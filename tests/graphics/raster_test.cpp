// The stateless rasterizer: spans, lines, rectangles, patterns and the
// polygon fill, on small frames whose width and height differ so that a
// swapped axis shows.
#include "graphics/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "pixels.h"

namespace graphics {
namespace {

using testing::ascii;
using testing::rows;
using testing::window;

struct Case {
  const char* name;
  std::function<void(Framebuffer&)> draw;
  std::string expected;
};

void check_cases(int w, int h, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer frame(w, h);
    c.draw(frame);
    EXPECT_EQ(ascii(frame), c.expected);
  }
}

TEST(Span, ClipsAtEveryEdgeAndTakesEitherOrder) {
  auto span = [](int y, int x0, int x1) {
    return [=](Framebuffer& f) { draw_span(f, y, x0, x1, 15); };
  };
  // clang-format off
  check_cases(7, 3, {
      {"inside", span(1, 2, 4), rows({".......", "..FFF..", "......."})},
      {"reversed", span(1, 4, 2), rows({".......", "..FFF..", "......."})},
      {"over both ends", span(0, -3, 9), rows({"FFFFFFF", ".......", "......."})},
      {"one pixel", span(2, 6, 6), rows({".......", ".......", "......F"})},
      {"int extremes", span(2, INT_MAX, INT_MIN), rows({".......", ".......", "FFFFFFF"})},
      {"left of the frame", span(1, INT_MIN, -1), rows({".......", ".......", "......."})},
      {"right of the frame", span(1, 7, INT_MAX), rows({".......", ".......", "......."})},
      {"row above", span(-1, 0, 6), rows({".......", ".......", "......."})},
      {"row below", span(INT_MAX, 0, 6), rows({".......", ".......", "......."})},
      {"colour keeps its low 4 bits", [](Framebuffer& f) { draw_span(f, 0, 0, 1, 0x1A); },
       rows({"AA.....", ".......", "......."})},
  });
  // clang-format on
}

TEST(Line, DrawsNearestPixelsInEveryDirection) {
  auto line = [](int x0, int y0, int x1, int y1) {
    return [=](Framebuffer& f) { draw_line(f, x0, y0, x1, y1, 15); };
  };
  const std::string shallow = rows({"FF.....", "..FFF..", ".....FF", ".......", "......."});
  const std::string steep = rows({".F.....", "..F....", "..F....", "...F...", "...F..."});
  const std::string rising = rows({".......", ".....FF", "...FF..", ".FF....", "F......"});
  // clang-format off
  check_cases(7, 5, {
      {"shallow", line(0, 0, 6, 2), shallow},
      {"shallow reversed", line(6, 2, 0, 0), shallow},
      {"steep", line(1, 0, 3, 4), steep},
      {"steep reversed", line(3, 4, 1, 0), steep},
      {"rising to the right", line(0, 4, 6, 1), rising},
      {"rising, reversed", line(6, 1, 0, 4), rising},
      {"diagonal", line(4, 0, 0, 4), rows({"....F..", "...F...", "..F....", ".F.....", "F......"})},
      {"vertical", line(5, 3, 5, 1), rows({".......", ".....F.", ".....F.", ".....F.", "......."})},
      {"point", line(3, 2, 3, 2), rows({".......", ".......", "...F...", ".......", "......."})},
      {"both ends off", line(-3, -1, 9, 5), rows({".......", "FF.....", "..FF...", "....FF.", "......F"})},
      {"passes by", line(-5, 3, 3, -5), rows({".......", ".......", ".......", ".......", "......."})},
      {"off to the left", line(-5, -5, -1, 10), rows({".......", ".......", ".......", ".......", "......."})},
  });
  // clang-format on
}

TEST(Line, HandlesTheWholeIntRangeExactly) {
  auto line = [](int x0, int y0, int x1, int y1) {
    return [=](Framebuffer& f) { draw_line(f, x0, y0, x1, y1, 15); };
  };
  // Each step's row is (i*dy + dx/2) / dx; here dx = 2^32 - 11, so the line
  // moves to row 1 at x = INT_MIN + 10 + ceil(dx / 2) = 5.
  // clang-format off
  check_cases(7, 3, {
      {"half a pixel over 2^32", line(INT_MIN + 10, 0, INT_MAX, 1),
       rows({"FFFFF..", ".....FF", "......."})},
      {"full diagonal", line(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
       rows({"F......", ".F.....", "..F...."})},
      {"full row", line(INT_MAX, 1, INT_MIN, 1), rows({".......", "FFFFFFF", "......."})},
      {"full column", line(6, INT_MIN, 6, INT_MAX), rows({"......F", "......F", "......F"})},
      {"far corners", line(INT_MIN, INT_MAX, INT_MAX, INT_MIN),
       rows({".......", ".......", "......."})},
  });
  // clang-format on
  // clang-format off
  check_cases(3, 7, {
      {"steep over 2^32", line(0, INT_MIN + 10, 1, INT_MAX),
       rows({"F..", "F..", "F..", "F..", "F..", ".F.", ".F."})},
  });
  // clang-format on
}

// Clipping must not move a single pixel: a line drawn into a small frame
// equals the same window of a frame large enough to hold it whole. Ends are
// random, so most lines cross the small frame's edges.
TEST(Line, ClippingKeepsThePixelsOfTheUnclippedLineAndEitherOrder) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coord(-40, 50);
  constexpr int kOffset = 80;
  for (int n = 0; n < 2000; ++n) {
    const int x0 = coord(random), y0 = coord(random), x1 = coord(random), y1 = coord(random);
    SCOPED_TRACE(::testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
    Framebuffer small(9, 7), reversed(9, 7), big(200, 200);
    draw_line(small, x0, y0, x1, y1, 15);
    draw_line(reversed, x1, y1, x0, y0, 15);
    draw_line(big, x0 + kOffset, y0 + kOffset, x1 + kOffset, y1 + kOffset, 15);
    ASSERT_EQ(ascii(small), ascii(window(big, kOffset, kOffset, 9, 7)));
    ASSERT_EQ(ascii(small), ascii(reversed));
  }
}

// The walk is incremental in runs or in pixels; each step's pixel must still
// be the one the definition names: along the major axis from the lower end,
// step i sits at minor offset (i·dy + dx/2) / dx. Lines of every slope and
// length up to the frame's, so runs of every length occur.
TEST(Line, EveryStepIsAtItsNearestRow) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> coord(0, 119);
  for (int n = 0; n < 3000; ++n) {
    const int x0 = coord(random), y0 = coord(random), x1 = coord(random), y1 = coord(random);
    SCOPED_TRACE(::testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
    Framebuffer drawn(120, 120), expected(120, 120);
    draw_line(drawn, x0, y0, x1, y1, 15);
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    int a_major = steep ? y0 : x0, a_minor = steep ? x0 : y0;
    int b_major = steep ? y1 : x1, b_minor = steep ? x1 : y1;
    if (a_major > b_major) {
      std::swap(a_major, b_major);
      std::swap(a_minor, b_minor);
    }
    const long dx = b_major - a_major, dy = std::abs(b_minor - a_minor);
    const int sy = b_minor >= a_minor ? 1 : -1;
    for (long i = 0; i <= dx; ++i) {
      const long q = dx == 0 ? 0 : (i * dy + dx / 2) / dx;
      const int major = a_major + static_cast<int>(i), minor = a_minor + sy * static_cast<int>(q);
      expected.row(steep ? major : minor)[steep ? minor : major] = 15;
    }
    ASSERT_EQ(ascii(drawn), ascii(expected));
  }
}

TEST(Rect, OutlinesInclusiveCornersInAnyOrder) {
  auto rect = [](int l, int t, int r, int b) {
    return [=](Framebuffer& f) { draw_rect(f, l, t, r, b, 14); };
  };
  const std::string box = rows({".......", ".EEEE..", ".E..E..", ".EEEE..", "......."});
  // clang-format off
  check_cases(7, 5, {
      {"corners", rect(1, 1, 4, 3), box},
      {"corners swapped", rect(4, 3, 1, 1), box},
      {"one row", rect(1, 2, 5, 2), rows({".......", ".......", ".EEEEE.", ".......", "......."})},
      {"one column", rect(3, 0, 3, 4), rows({"...E...", "...E...", "...E...", "...E...", "...E..."})},
      {"two rows", rect(5, 3, 6, 4), rows({".......", ".......", ".......", ".....EE", ".....EE"})},
      {"point", rect(0, 4, 0, 4), rows({".......", ".......", ".......", ".......", "E......"})},
      {"partly off", rect(-2, 2, 4, 9), rows({".......", ".......", "EEEEE..", "....E..", "....E.."})},
      {"around the frame", rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
       rows({".......", ".......", ".......", ".......", "......."})},
  });
  // clang-format on
}

TEST(FillRect, FillsInclusiveCornersClipped) {
  const Fill solid{1, 4};
  auto fill = [&](int l, int t, int r, int b) {
    return [=](Framebuffer& f) { fill_rect(f, l, t, r, b, solid); };
  };
  // clang-format off
  check_cases(7, 4, {
      {"corners", fill(1, 1, 3, 2), rows({".......", ".444...", ".444...", "......."})},
      {"swapped", fill(3, 2, 1, 1), rows({".......", ".444...", ".444...", "......."})},
      {"whole int range", fill(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
       rows({"4444444", "4444444", "4444444", "4444444"})},
      {"above the frame", fill(0, INT_MIN, 6, -1), rows({".......", ".......", ".......", "......."})},
      {"right of the frame", fill(7, 0, INT_MAX, 3), rows({".......", ".......", ".......", "......."})},
  });
  // clang-format on
}

TEST(Pattern, SlashesLeanTheNamedWayAndTileEvery8Pixels) {
  // Whatever the bitmaps, each kind of pattern has a shape that a swapped
  // bit order or a flipped row order would break.
  auto set = [](int pattern, int x, int y) {
    return (pattern_row(pattern, y) >> (7 - (x & 7))) & 1;
  };
  for (int y = 0; y < 16; ++y) {
    SCOPED_TRACE(y);
    for (int x = 0; x < 16; ++x) {
      // Forward slashes: the pixel below-left of a set pixel is set.
      if (set(3, x + 1, y)) {
        EXPECT_TRUE(set(3, x, y + 1));
      }
      if (set(4, x + 1, y)) {
        EXPECT_TRUE(set(4, x, y + 1));
      }
      // Back slashes: the pixel below-right.
      if (set(5, x, y)) {
        EXPECT_TRUE(set(5, x + 1, y + 1));
      }
      if (set(6, x, y)) {
        EXPECT_TRUE(set(6, x + 1, y + 1));
      }
    }
    // Horizontal lines: every row all set or all clear.
    EXPECT_TRUE(pattern_row(2, y) == 0 || pattern_row(2, y) == 0xFF);
    EXPECT_EQ(pattern_row(3, y), pattern_row(3, y + 8));
    EXPECT_EQ(std::popcount(pattern_row(3, y)), 1);  // thin: one pixel a row
    EXPECT_EQ(std::popcount(pattern_row(6, y)), 1);
    EXPECT_GT(std::popcount(pattern_row(4, y)), 1);  // thick
    EXPECT_GT(std::popcount(pattern_row(5, y)), 1);
  }
  int lines = 0, hatch = 0;
  for (int y = 0; y < 8; ++y) {
    lines += pattern_row(2, y) == 0xFF;
    hatch += std::popcount(pattern_row(7, y));
  }
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, 8);
  EXPECT_GT(hatch, 8);   // crosses: more than one diagonal
  EXPECT_LT(hatch, 32);  // light: less than half the pixels
}

TEST(Pattern, NumbersOutside2To7AreBackgroundOrSolid) {
  const struct {
    int pattern;
    std::uint8_t row;
  } cases[] = {{0, 0x00},  {1, 0xFF},       {8, 0xFF},      {12, 0xFF},
               {-1, 0xFF}, {INT_MIN, 0xFF}, {INT_MAX, 0xFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (int y : {0, 5, -3, INT_MIN}) EXPECT_EQ(pattern_row(c.pattern, y), c.row);
  }
}

TEST(Pattern, SpansPaintSetBitsInTheColourAndClearBitsInBackgroundAnchoredToTheFrame) {
  // Pattern 3 (thin /) from (3, 2): pixel (x, y) is set where x + y = 7 mod 8,
  // wherever the span starts; background 0 overwrites what was there.
  Framebuffer frame(12, 6);
  fill_rect(frame, 0, 0, 11, 5, Fill{1, 9});
  fill_rect(frame, 3, 2, 11, 5, Fill{3, 12});
  // clang-format off
  EXPECT_EQ(ascii(frame), rows({"999999999999",
                                "999999999999",
                                "999..C......",
                                "999.C.......",
                                "999C.......C",
                                "999.......C."}));
  // clang-format on
  // Pattern 0 is the background colour, whatever the fill colour.
  fill_span(frame, 0, 2, 4, Fill{0, 12});
  EXPECT_EQ(ascii(frame).substr(0, 13), "99...9999999\n");
}

// Spans are written in blocks with an overlapping last block, so every
// length and start phase is a separate path: each must paint exactly its
// own pixels, by the pattern's bit for that pixel, and leave the rest.
TEST(Pattern, SpansOfEveryLengthAndPhasePaintExactlyTheirPixels) {
  constexpr int kW = 100;
  for (int pattern = 0; pattern <= 8; ++pattern) {
    for (int x0 = 0; x0 < 8; ++x0) {
      for (int n = 1; x0 + n <= kW; ++n) {
        SCOPED_TRACE(::testing::Message() << "pattern " << pattern << " from " << x0 << " n " << n);
        Framebuffer frame(kW, 3);
        frame.clear(5);
        fill_span(frame, 1, x0, x0 + n - 1, Fill{pattern, 11});
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < kW; ++x) {
            int want = 5;
            if (y == 1 && x >= x0 && x < x0 + n)
              want = (pattern_row(pattern, y) >> (7 - (x & 7))) & 1 ? 11 : 0;
            ASSERT_EQ(frame.at(x, y), want) << "(" << x << ", " << y << ")";
          }
        }
      }
    }
  }
}

// The outlined fill writes each row once; it must equal the outline drawn
// over a fill of the inside, for any corners (thin, flat, reversed, partly
// or wholly off the frame) and any pattern, over what was there before.
// With a column (a 3-D bar's back edge) it must equal that and then the
// column drawn as a line, wherever the column falls: beside the rectangle,
// across it, on its edges, above, below or off the frame.
TEST(FillRect, OutlinedFillEqualsTheOutlineOverAFillOfTheInside) {
  std::mt19937 random(11);
  // Wide enough for rows of several blocks at every pattern phase.
  std::uniform_int_distribution<int> across(-6, 66), down(-6, 22), pattern(0, 8);
  for (int n = 0; n < 3000; ++n) {
    const int l = across(random), t = down(random), r = across(random), b = down(random);
    const Fill fill{pattern(random), 9};
    const Column column{across(random), down(random), down(random)};
    SCOPED_TRACE(::testing::Message()
                 << l << "," << t << " " << r << "," << b << " pattern " << fill.pattern
                 << " column " << column.x << " from " << column.top << " to " << column.bottom);
    Framebuffer fused(61, 17);
    for (int y = 0; y < fused.height(); ++y)
      for (int x = 0; x < fused.width(); ++x)
        fused.row(y)[x] = static_cast<std::uint8_t>((x + 3 * y) % 7);
    Framebuffer separate = fused, fused_column = fused;
    fill_rect(fused, l, t, r, b, fill, 14);
    fill_rect(fused_column, l, t, r, b, fill, 14, column);
    const int x0 = std::min(l, r), x1 = std::max(l, r), y0 = std::min(t, b), y1 = std::max(t, b);
    if (x1 - x0 >= 2 && y1 - y0 >= 2) fill_rect(separate, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill);
    draw_rect(separate, l, t, r, b, 14);
    ASSERT_EQ(ascii(fused), ascii(separate));
    draw_line(separate, column.x, column.top, column.x, column.bottom, 14);
    ASSERT_EQ(ascii(fused_column), ascii(separate));
  }
  Framebuffer huge(9, 7), expected(9, 7);
  fill_rect(huge, INT_MIN, INT_MIN, INT_MAX, INT_MAX, Fill{1, 3}, 14);
  expected.clear(3);
  EXPECT_EQ(ascii(huge), ascii(expected));
}

TEST(Polygon, FillsInteriorAndEdgePixels) {
  auto poly = [](const std::vector<Point>& points) {
    return [=](Framebuffer& f) { fill_polygon(f, points, Fill{1, 2}); };
  };
  // clang-format off
  check_cases(8, 7, {
      // Pixel centres on the hypotenuse x + y = 6 belong to it.
      {"triangle", poly({{0, 0}, {6, 0}, {0, 6}}),
       rows({"2222222.", "222222..", "22222...", "2222....", "222.....", "22......", "2......."})},
      {"concave C", poly({{0, 0}, {6, 0}, {6, 1}, {2, 1}, {2, 4}, {6, 4}, {6, 5}, {0, 5}}),
       rows({"2222222.", "2222222.", "222.....", "222.....", "2222222.", "2222222.", "........"})},
      {"clockwise square", poly({{1, 1}, {1, 3}, {3, 3}, {3, 1}}),
       rows({"........", ".222....", ".222....", ".222....", "........", "........", "........"})},
      {"two points", poly({{0, 6}, {7, 6}}),
       rows({"........", "........", "........", "........", "........", "........", "22222222"})},
      {"one point", poly({{7, 0}}),
       rows({".......2", "........", "........", "........", "........", "........", "........"})},
      {"none", poly({}),
       rows({"........", "........", "........", "........", "........", "........", "........"})},
      // Crossings far outside the frame need the full 64-bit edge walk.
      {"huge, top at row 3", poly({{INT_MIN, 3}, {INT_MAX, 3}, {0, INT_MAX}}),
       rows({"........", "........", "........", "22222222", "22222222", "22222222", "22222222"})},
      {"huge, around the frame", poly({{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}}),
       rows({"22222222", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222"})},
      {"huge, beside the frame", poly({{INT_MIN, INT_MIN}, {-1, INT_MIN}, {-1, INT_MAX}}),
       rows({"........", "........", "........", "........", "........", "........", "........"})},
  });
  // clang-format on
}

TEST(Polygon, RowsWhoseCrossingsShareAGapFillNothingBetweenThem) {
  // On rows 1..3 both edges cross between x = 3 and 4, so the interior
  // there is empty and only the edges' own pixels show.
  Framebuffer frame(7, 9);
  fill_polygon(frame, std::vector<Point>{{3, 0}, {4, 8}, {5, 8}}, Fill{1, 2});
  // clang-format off
  EXPECT_EQ(ascii(frame), rows({"...2...",
                                "...2...",
                                "...22..",
                                "...22..",
                                "....2..",
                                "....2..",
                                "....22.",
                                "....22.",
                                "....22."}));
  // clang-format on
}

TEST(Polygon, OutlinedFillDrawsTheEdgesInTheOutlineColour) {
  Framebuffer frame(8, 7);
  const std::vector<Point> triangle{{0, 0}, {6, 0}, {0, 6}};
  fill_polygon(frame, triangle, Fill{1, 2}, 15);
  // clang-format off
  EXPECT_EQ(ascii(frame), rows({"FFFFFFF.",
                                "F2222F..",
                                "F222F...",
                                "F22F....",
                                "F2F.....",
                                "FF......",
                                "F......."}));
  // clang-format on
}

TEST(Polygon, EvenOddLeavesTheCentreOfAPentagramEmpty) {
  Framebuffer frame(41, 41);
  std::vector<Point> star;
  for (int k = 0; k < 5; ++k) {  // every second point of a pentagon
    const double a = (90 + 144 * k) * 3.14159265358979 / 180;
    star.push_back({20 + static_cast<int>(std::lround(20 * std::cos(a))),
                    20 - static_cast<int>(std::lround(20 * std::sin(a)))});
  }
  fill_polygon(frame, star, Fill{1, 5});
  EXPECT_EQ(frame.at(20, 21), 0);  // the inner pentagon
  EXPECT_EQ(frame.at(20, 5), 5);   // the top point
  EXPECT_EQ(frame.at(6, 16), 5);   // the left point
}

// Twice the signed area of (a, b, p): > 0 when p is left of a->b on screen.
double cross(Point a, Point b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

TEST(Polygon, CoversEveryPixelCentreInsideAndNothingBeyondHalfAPixelOutside) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> coord(-10, 50);
  for (int n = 0; n < 300; ++n) {
    std::vector<Point> tri{{coord(random), coord(random)},
                           {coord(random), coord(random)},
                           {coord(random), coord(random)}};
    if (cross(tri[0], tri[1], tri[2].x, tri[2].y) < 0) std::swap(tri[1], tri[2]);
    Framebuffer frame(40, 36);
    fill_polygon(frame, tri, Fill{1, 7});
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        // Distance of the centre beyond each edge, positive outside.
        double outside = -1e9;
        for (int e = 0; e < 3; ++e) {
          const Point a = tri[e], b = tri[(e + 1) % 3];
          const double len = std::hypot(b.x - a.x, b.y - a.y);
          if (len > 0) outside = std::max(outside, -cross(a, b, x, y) / len);
        }
        SCOPED_TRACE(::testing::Message() << "triangle " << n << " pixel " << x << "," << y);
        if (outside < 0) {
          ASSERT_EQ(frame.at(x, y), 7);
        } else if (outside > 0.5) {
          ASSERT_EQ(frame.at(x, y), 0);
        }
      }
    }
  }
}

// The fill walks its edges row by row, hands edges on where the outline
// goes on and keeps a list of the active ones; its rows must still be what
// the even-odd rule gives when each row is worked out on its own: the
// crossings, exact fractions, sorted and paired, and every pixel centre
// from one crossing up to the next. Random outlines, convex or not, many
// crossing the frame's edges.
TEST(Polygon, RowsEqualTheEvenOddRuleWorkedOutRowByRow) {
  struct Crossing {
    long num, den;  // x = num / den, den > 0
  };
  auto floor_div = [](long n, long d) { return n / d - (n % d != 0 && n < 0); };
  std::mt19937 random(17);
  std::uniform_int_distribution<int> coord(-10, 60), count(3, 12);
  for (int n = 0; n < 1000; ++n) {
    std::vector<Point> points(static_cast<std::size_t>(count(random)));
    for (Point& p : points) p = {coord(random), coord(random)};
    Framebuffer drawn(50, 50), expected(50, 50);
    fill_polygon(drawn, points, Fill{1, 6}, 9);
    for (int y = 0; y < expected.height(); ++y) {
      std::vector<Crossing> xs;
      for (std::size_t i = 0; i < points.size(); ++i) {
        Point a = points[i], b = points[(i + 1) % points.size()];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        if (y < a.y || y >= b.y) continue;
        const long dy = b.y - a.y;
        xs.push_back({long{a.x} * dy + long{y - a.y} * (b.x - a.x), dy});
      }
      std::sort(xs.begin(), xs.end(),
                [](const Crossing& l, const Crossing& r) { return l.num * r.den < r.num * l.den; });
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
        const long from = -floor_div(-xs[k].num, xs[k].den);
        const long to = floor_div(xs[k + 1].num, xs[k + 1].den);
        for (long x = std::max(from, 0L); x <= std::min(to, 49L); ++x) expected.row(y)[x] = 6;
      }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point a = points[i], b = points[(i + 1) % points.size()];
      draw_line(expected, a.x, a.y, b.x, b.y, 9);
    }
    ASSERT_EQ(ascii(drawn), ascii(expected)) << "polygon " << n;
  }
}

TEST(Polygon, ClippingKeepsThePixelsOfTheUnclippedFill) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> coord(-30, 40), count(3, 7);
  constexpr int kOffset = 40;
  for (int n = 0; n < 500; ++n) {
    std::vector<Point> points(count(random)), moved;
    for (Point& p : points) {
      p = {coord(random), coord(random)};
      moved.push_back({p.x + kOffset, p.y + kOffset});
    }
    Framebuffer small(11, 9), big(120, 120);
    fill_polygon(small, points, Fill{4, 6});  // a pattern, to see its anchoring too
    fill_polygon(big, moved, Fill{4, 6});
    // The pattern is anchored to the frame, so compare with an offset of 8k.
    ASSERT_EQ(ascii(small), ascii(window(big, kOffset, kOffset, 11, 9))) << "polygon " << n;
  }
}

}  // namespace
}  // namespace graphics
