// The bar chart screen, read back from the framebuffer at its key wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/raster/raster.h"
#include "graphics/text/text.h"
#include "tests/charts/chart_run.h"

namespace charts::test {
namespace {

using graphics::Framebuffer;

const ChartData kFruit{"Fruit", {{"apple", 10}, {"pear", 20}, {"plum", 30}}};

// ---- Bars ------------------------------------------------------------------

struct BarCase {
  const char* name;
  ChartData data;
  std::vector<int> heights;  // item i's bar at index i - 1
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

// Where the values and labels stand (either rounding of a centred text):
// a neighbour's wide text may cover a bar's outline.
Framebuffer text_cover(const ChartData& d, const std::vector<int>& heights) {
  Framebuffer cover;
  auto put = [&cover](int size, const std::string& text, int x, int top) {
    const int w = graphics::text_width(2, size, text);
    graphics::draw_text(cover, 1, 2, size, x - w / 2, top, text);
    graphics::draw_text(cover, 1, 2, size, x - (w + 1) / 2, top, text);
  };
  for (int i = 1; i <= static_cast<int>(heights.size()); i++) {
    put(8, std::to_string(d.items[i - 1].second), 70 * i + 25, 420 - heights[i - 1]);
    put(5, d.items[i - 1].first, 70 * i + 25, 455);
  }
  return cover;
}

class Bars : public testing::TestWithParam<BarCase> {};

TEST_P(Bars, StandOnTheAxisScaledToTheLargestValue) {
  const BarCase& c = GetParam();
  const Screens s = draw_charts(c.data);
  ASSERT_EQ(s.key_waits, 2);
  const Framebuffer& f = s.bar;
  const Framebuffer cover = text_cover(c.data, c.heights);
  // An outline pixel: colour 14, or text drawn over it.
  auto edge = [&](int x, int y) {
    return f.at(x, y) == 14 || (cover.at(x, y) && f.at(x, y) == 15);
  };

  for (int i = 1; i <= static_cast<int>(c.heights.size()); i++) {
    const int left = 70 * i, right = 70 * i + 50, top = 450 - c.heights[i - 1];
    SCOPED_TRACE("bar " + std::to_string(i) + ", top at y = " + std::to_string(top));

    // Front face: outline in 14, inside it pattern i in colour i.
    for (int y = top; y <= 450; y++) {
      ASSERT_TRUE(edge(left, y)) << "left edge at y = " << y;
      ASSERT_TRUE(edge(right, y)) << "right edge at y = " << y;
    }
    for (int x = left; x <= right; x++) {
      ASSERT_TRUE(edge(x, top)) << "top edge at x = " << x;
    }
    int off = 0;
    for (int y = top + 1; y < 450; y++) {
      const std::uint8_t bits = graphics::pattern_row(i, y);
      for (int x = left + 1; x < right; x++) {
        const std::uint8_t want = (bits >> (7 - (x & 7))) & 1 ? i : 0;
        off += f.at(x, y) != want && !cover.at(x, y);
      }
    }
    EXPECT_EQ(off, 0) << "pixels of the front face off pattern " << i;
    for (int y = top; y < 450; y++) {
      if (!cover.at(left - 1, y)) {
        EXPECT_EQ(f.at(left - 1, y), 0) << "left of the bar at y = " << y;
      }
    }

    // Depth: right side and top set back by (+10, -7), outlines only.
    for (int y = top - 7; y <= 443; y++) {
      ASSERT_TRUE(edge(right + 10, y)) << "back right edge at y = " << y;
    }
    for (int x = left + 10; x <= right + 10; x++) {
      ASSERT_TRUE(edge(x, top - 7)) << "back top edge at x = " << x;
    }
    if (!cover.at(left + 30, top - 8)) {
      EXPECT_EQ(f.at(left + 30, top - 8), 0);
    }
    if (top < 450) {
      EXPECT_EQ(f.at(right + 11, top), 0);
    }
    if (c.heights[i - 1] > 20) {
      EXPECT_EQ(f.at(right + 5, (top + 443) / 2), 0) << "the side is filled";
    }

    // The value 30 px above the front face, the label below the axis.
    const auto& [label, value] = c.data.items[i - 1];
    EXPECT_TRUE(centred_text_at(f, 15, 2, 8, std::to_string(value), left + 25, top - 30));
    EXPECT_TRUE(centred_text_at(f, 15, 2, 5, label, left + 25, 455));
  }
}

const BarCase kBarCases[] = {
    {"Fruit", kFruit, {133, 266, 400}},
    {"HalfAsHigh", {"T", {{"high", 200}, {"half", 100}}}, {400, 200}},
    // 32767 × 400 needs 32 bits; the quotients truncate.
    {"LargeValues", {"T", {{"big", 32767}, {"mid", 5000}, {"more", 12345}}}, {400, 61, 150}},
    // Every value 0: flat bars, no division by zero.
    {"AllZero", {"T", {{"a", 0}, {"b", 0}, {"c", 0}}}, {0, 0, 0}},
    {"OneToSeven",
     {"T", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}}},
     {57, 114, 171, 228, 285, 342, 400}},
    {"OneItem", {"T", {{"all", 42}}}, {400}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Bars, testing::ValuesIn(kBarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Axes and scale --------------------------------------------------------

struct ScaleCase {
  const char* name;
  ChartData data;
  std::vector<const char*> numbers;  // from the top tick (y = 50) down to y = 450
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class Scale : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, NumbersEndOnTheirTicks) {
  const ScaleCase& c = GetParam();
  const Screens s = draw_charts(c.data);
  const Framebuffer& f = s.bar;
  // With items, the last item's small font and white; without, the pie
  // chart's triplex and yellow.
  const bool items = !c.data.items.empty();
  const std::uint8_t colour = items ? 15 : 14;
  const int font = items ? 2 : 1;

  ASSERT_EQ(c.numbers.size(), 11u);
  for (int i = 0; i <= 10; i++) {
    const int t = 50 + 40 * i;
    const char* number = c.numbers[i];
    SCOPED_TRACE(std::string("tick at y = ") + std::to_string(t) + ", " + number);
    // Right end at x = 40, base line on t.
    const graphics::Point box{40 - graphics::text_width(font, 5, number),
                              t - graphics::text_height(font, 5)};
    EXPECT_TRUE(text_at(f, colour, font, 5, number, box, 39));
    for (int x = 40; x <= 50; x++) {
      EXPECT_EQ(f.at(x, t), colour) << "tick at x = " << x;
    }
    EXPECT_EQ(f.at(51, t), t == 450 ? 14 : 0) << "tick runs past the axis";
  }
}

const ScaleCase kScaleCases[] = {
    {"Fruit", kFruit, {"30", "27", "24", "21", "18", "15", "12", "9", "6", "3", "0"}},
    {"Max35", {"T", {{"a", 35}}}, {"35", "31", "28", "24", "21", "17", "14", "10", "7", "3", "0"}},
    {"Max5000",
     {"T", {{"a", 5000}, {"b", 1}}},
     {"5000", "4500", "4000", "3500", "3000", "2500", "2000", "1500", "1000", "500", "0"}},
    // Five digits, written whole (their left end falls off the screen).
    {"Max32767",
     {"T", {{"a", 32767}}},
     {"32767", "29490", "26213", "22936", "19660", "16383", "13106", "9830", "6553", "3276", "0"}},
    {"AllZero",
     {"T", {{"a", 0}, {"b", 0}}},
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    {"NoItems", {"T", {}}, {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Scale, testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BarChart, AxesAreYellowAndMeetAt50And450) {
  const Screens s = draw_charts(kFruit);
  const Framebuffer& f = s.bar;
  for (int y = 40; y <= 450; y++) {
    if ((y - 50) % 40 == 0) {
      continue;  // ticks are drawn over the axis
    }
    ASSERT_EQ(f.at(50, y), 14) << "vertical axis at y = " << y;
  }
  for (int x = 51; x <= 600; x++) {
    ASSERT_EQ(f.at(x, 450), 14) << "horizontal axis at x = " << x;
  }
  EXPECT_EQ(f.at(50, 39), 0);
  EXPECT_EQ(f.at(601, 450), 0);
  EXPECT_EQ(f.at(49, 100), 0);
  EXPECT_EQ(f.at(300, 451), 0);
}

TEST(BarChart, WithoutItemsHasOnlyTheAxesAndTheScale) {
  const Screens s = draw_charts({"Empty", {}});
  const Framebuffer& f = s.bar;
  // Right of the ticks: the two axes and nothing else; the pie is gone.
  for (int y = 0; y < f.height(); y++) {
    for (int x = 51; x < f.width(); x++) {
      const std::uint8_t want = (y == 450 && x <= 600) ? 14 : 0;
      ASSERT_EQ(f.at(x, y), want) << "at (" << x << ", " << y << ")";
    }
  }
  for (int y = 0; y < f.height(); y++) {
    const std::uint8_t want = (y >= 40 && y <= 450) ? 14 : 0;
    ASSERT_EQ(f.at(50, y), want) << "at (50, " << y << ")";
  }
}

}  // namespace
}  // namespace charts::test
