// The pie chart screen, read back from the framebuffer at its key wait.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "graphics/canvas.h"
#include "graphics/text/text.h"
#include "tests/charts/chart_run.h"

namespace charts::test {
namespace {

using graphics::Framebuffer;
using graphics::Point;

const ChartData kFruit{"Fruit", {{"apple", 10}, {"pear", 20}, {"plum", 30}}};

ChartData equal_items(int count, int value) {
  ChartData d{"Equal", {}};
  for (int i = 1; i <= count; i++) {
    d.items.push_back({"item" + std::to_string(i), value});
  }
  return d;
}

// ---- Sectors -------------------------------------------------------------

struct Sector {
  int start, end;  // whole degrees
};

struct SectorCase {
  const char* name;
  ChartData data;
  std::vector<Sector> sectors;  // item i's sector at index i - 1
};

// The disc as the interface draws these sectors alone, in order, in the
// chart's state (white outlines, solid fill in the item's colour).
Framebuffer reference_disc(const std::vector<Sector>& sectors) {
  graphics::Canvas ref;
  for (std::size_t k = 0; k < sectors.size(); k++) {
    ref.setfillstyle(1, static_cast<int>(k + 1));
    ref.pieslice(kCentreX, kCentreY, sectors[k].start, sectors[k].end, 150);
  }
  return ref.frame();
}

void PrintTo(const SectorCase& c, std::ostream* os) { *os << c.name; }

class PieSectors : public testing::TestWithParam<SectorCase> {};

TEST_P(PieSectors, FollowEachOtherAtTruncatedDegrees) {
  const SectorCase& c = GetParam();
  const Screens s = draw_charts(c.data);
  ASSERT_EQ(s.key_waits, 2);

  for (std::size_t k = 0; k < c.sectors.size(); k++) {
    const Sector& sec = c.sectors[k];
    SCOPED_TRACE("item " + std::to_string(k + 1));
    if (sec.end - sec.start < 4) {
      continue;
    }
    const double mid = (sec.start + sec.end) / 2.0;
    EXPECT_EQ(at_polar(s.pie, mid, 75), k + 1);
    EXPECT_EQ(at_polar(s.pie, mid, 140), k + 1);
  }

  // Pixel for pixel, the disc is those sectors and nothing else. (A share
  // left of the centre reaches in to radius 146: "100%" ends at x = 173.)
  const Framebuffer ref = reference_disc(c.sectors);
  int wrong = 0;
  for (int y = kCentreY - 145; y <= kCentreY + 145; y++) {
    for (int x = kCentreX - 145; x <= kCentreX + 145; x++) {
      const int dx = x - kCentreX, dy = y - kCentreY;
      if (dx * dx + dy * dy > 145 * 145) {
        continue;
      }
      if (s.pie.at(x, y) != ref.at(x, y) && wrong++ < 5) {
        ADD_FAILURE() << "(" << x << ", " << y << ") is " << +s.pie.at(x, y) << ", expected "
                      << +ref.at(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

const SectorCase kSectorCases[] = {
    {"Fruit", kFruit, {{0, 60}, {60, 180}, {180, 360}}},
    {"ThreeEqual", equal_items(3, 5), {{0, 120}, {120, 240}, {240, 360}}},
    {"SevenEqual",
     equal_items(7, 1),
     {{0, 51}, {51, 102}, {102, 154}, {154, 205}, {205, 257}, {257, 308}, {308, 359}}},
    // The total needs 32 bits: 7 × 32767 does not fit 16.
    {"SevenLargest",
     equal_items(7, 32767),
     {{0, 51}, {51, 102}, {102, 154}, {154, 205}, {205, 257}, {257, 308}, {308, 359}}},
    {"OneItemWholeDisc", {"One", {{"all", 42}}}, {{0, 360}}},
    {"OneToSeven",
     {"Steps", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}}},
     {{0, 12}, {12, 38}, {38, 77}, {77, 128}, {128, 192}, {192, 270}, {270, 360}}},
    // Nothing to share out: no sector at all, no division by zero.
    {"AllZero", {"Zero", {{"a", 0}, {"b", 0}, {"c", 0}}}, {}},
    {"NoItems", {"Empty", {}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PieSectors, testing::ValuesIn(kSectorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PieChart, SevenEqualSharesLeaveTheLastDegreeOpen) {
  const Screens s = draw_charts(equal_items(7, 1));
  // Between the 359° radius and the first sector's 0° radius.
  EXPECT_EQ(at_polar(s.pie, 359.5, 140), 0);
  EXPECT_EQ(at_polar(s.pie, 358, 140), 7);
  EXPECT_EQ(at_polar(s.pie, 1.5, 140), 1);
}

// ---- Per-cent texts --------------------------------------------------------

struct Share {
  const char* number;
  Point at;             // top-left of the number; the per cent sign follows it
  int max_x = INT_MAX;  // where the disc's white rim begins, if the text reaches it
};

struct ShareCase {
  const char* name;
  ChartData data;
  std::vector<Share> shares;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class PieShares : public testing::TestWithParam<ShareCase> {};

TEST_P(PieShares, StandOutsideTheRimAtEachSectorsMiddle) {
  const ShareCase& c = GetParam();
  const Screens s = draw_charts(c.data);
  for (const Share& share : c.shares) {
    SCOPED_TRACE(share.number);
    EXPECT_TRUE(text_at(s.pie, 15, 0, 1, share.number, share.at, share.max_x));
    const Point sign{share.at.x + graphics::text_width(0, 1, share.number), share.at.y};
    EXPECT_TRUE(text_at(s.pie, 15, 0, 1, "%", sign, share.max_x));
  }
}

const ShareCase kShareCases[] = {
    // Truncated, so they need not add up to 100.
    {"Fruit", kFruit, {{"16", {459, 154}}, {"33", {227, 91}}, {"50", {311, 408}}}},
    // 3.14 for pi puts the third one at x = 396, not 397.
    {"ThreeEqual", equal_items(3, 5), {{"33", {397, 91}}, {"33", {142, 238}}, {"33", {396, 386}}}},
    {"SevenEqual",
     equal_items(7, 1),
     {{"14", {465, 165}},
      {"14", {349, 73}},
      {"14", {206, 105}},
      {"14", {142, 238}},
      {"14", {205, 371}},
      {"14", {349, 404}},
      {"14", {464, 313}}}},
    // "100%" at 180° reaches over the rim at x = 169.
    {"OneItem", {"One", {{"all", 42}}}, {{"100", {142, 238}, 168}}},
    {"ZeroAmongOthers",
     {"Z", {{"none", 0}, {"all", 10}}},
     {{"0", {482, 239}}, {"100", {142, 238}, 168}}},
    {"LargeValues",
     {"Large", {{"big", 32767}, {"mid", 5000}, {"more", 12345}}},
     {{"65", {233, 88}}, {"9", {262, 401}}, {"24", {433, 358}}}},
    // Every share 0 %, all in the 0° direction.
    {"AllZero", {"Zero", {{"a", 0}, {"b", 0}, {"c", 0}}}, {{"0", {482, 239}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PieShares, testing::ValuesIn(kShareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// pie_percent, which a saved document's words for readers take, gives the
// numbers the chart draws.
TEST_P(PieShares, ArePiePercentOfTheirValues) {
  const ShareCase& c = GetParam();
  std::int32_t sum = 0;
  for (const auto& item : c.data.items) sum += item.second;
  ASSERT_LE(c.shares.size(), c.data.items.size());
  for (std::size_t k = 0; k < c.shares.size(); k++) {
    EXPECT_EQ(std::to_string(pie_percent(static_cast<std::int16_t>(c.data.items[k].second), sum)),
              c.shares[k].number)
        << "item " << k + 1;
  }
}

// ---- Legend, frame and title -----------------------------------------------

class PieLegend : public testing::TestWithParam<ChartData> {};

TEST_P(PieLegend, HasOneRowPerItemInsideTheFrameAndTheTitleOnTop) {
  const ChartData& d = GetParam();
  const Screens s = draw_charts(d);
  const Framebuffer& f = s.pie;
  const int n = static_cast<int>(d.items.size());

  for (int i = 1; i <= n; i++) {
    const int r = 300 + 20 * i;
    const auto& [label, value] = d.items[i - 1];
    SCOPED_TRACE("row " + std::to_string(i) + " at y = " + std::to_string(r));
    // The last swatch's bottom row is the frame's bottom edge, drawn later.
    int off = 0;
    for (int y = r; y <= r + 10; y++) {
      const int want = (i == n && y == r + 10) ? 14 : i;
      for (int x = 10; x <= 20; x++) {
        off += f.at(x, y) != want;
      }
    }
    EXPECT_EQ(off, 0) << "swatch (10, r)-(20, r + 10) not colour " << i;
    EXPECT_EQ(f.at(9, r + 5), 0);
    EXPECT_EQ(f.at(21, r + 5), 0);
    EXPECT_EQ(f.at(15, r - 1), 0);
    // A label of 11 or more characters runs into the value column at 120.
    EXPECT_TRUE(text_at(f, 15, 0, 1, label, {35, r}, 119));
    if (35 + graphics::text_width(0, 1, label) <= 120) {
      // Long values cross the frame, which is drawn over them.
      EXPECT_TRUE(text_at(f, 15, 0, 1, std::to_string(value), {120, r}, 149));
    }
  }

  // Frame (5, 315)-(150, 20n + 310): level with the last swatch's bottom;
  // with no items its bottom edge lies above its top.
  const int bottom = 20 * n + 310;
  for (int x = 5; x <= 150; x++) {
    ASSERT_EQ(f.at(x, 315), 14) << "top edge at x = " << x;
    ASSERT_EQ(f.at(x, bottom), 14) << "bottom edge at x = " << x;
  }
  for (int y = std::min(315, bottom); y <= std::max(315, bottom); y++) {
    ASSERT_EQ(f.at(5, y), 14) << "left edge at y = " << y;
    ASSERT_EQ(f.at(150, y), 14) << "right edge at y = " << y;
  }
  EXPECT_EQ(f.at(4, 315), 0);
  EXPECT_EQ(f.at(151, 315), 0);
  EXPECT_EQ(f.at(5, std::max(315, bottom) + 1), 0);

  EXPECT_TRUE(centred_text_at(f, 14, 1, 5, d.title, kCentreX, 5));
}

const ChartData kLegendCases[] = {
    kFruit,
    {"Empty", {}},
    {"One", {{"all", 42}}},
    {"Zero", {{"a", 0}, {"b", 0}, {"c", 0}}},
    {"Large", {{"big", 32767}, {"mid", 5000}, {"more", 12345}}},
    {"Long labels",
     {{"abcdefghijklmn", 1},
      {"Supercalifragi", 2},
      {"x", 3},
      {"WWWWWWWWWWWWWW", 4},
      {"mmmmmmmmmmmmmm", 5},
      {"0123456789abcd", 6},
      {"seventh", 7}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PieLegend, testing::ValuesIn(kLegendCases), [](const auto& info) {
  std::string name = info.param.title;
  std::erase(name, ' ');
  return name;
});

// ---- What the pie chart hands to the bar chart -----------------------------

TEST(PieChart, LeavesYellowCentredTopAlignedTriplexText) {
  struct Case {
    ChartData data;
    PieState state;
  };
  const Case cases[] = {
      {kFruit, {14, 1, 3, 1, 0, 5, 1, 2}},
      {{"Empty", {}}, {14, 1, 15, 1, 0, 5, 1, 2}},  // fill as initgraph set it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.title);
    const PieState got = draw_charts(c.data).after_pie;
    EXPECT_EQ(got.colour, c.state.colour);
    EXPECT_EQ(got.fill_pattern, c.state.fill_pattern);
    EXPECT_EQ(got.fill_colour, c.state.fill_colour);
    EXPECT_EQ(got.font, c.state.font);
    EXPECT_EQ(got.direction, c.state.direction);
    EXPECT_EQ(got.size, c.state.size);
    EXPECT_EQ(got.justify_h, c.state.justify_h);
    EXPECT_EQ(got.justify_v, c.state.justify_v);
  }
}

}  // namespace
}  // namespace charts::test
