// Whole screens against pictures kept in the tree: the README's two
// screenshots of the typical run (docs/) and goldens of harder data
// (golden/), so that any drift in the drawing shows up here.
//
// After an intended change, rewrite them all with
//   CHARTMAKER_BLESS=1 ctest --test-dir build -R StoredScreens
// and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/formats/png.h"
#include "graphics/framebuffer.h"
#include "tests/charts/chart_run.h"
#include "tests/formats/png_read.h"

namespace charts::test {
namespace {

using graphics::Framebuffer;

// The stored picture's colour indices; an error names what is wrong.
struct Decoded {
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;
};

Decoded read_indices(const std::string& path) {
  Decoded out;
  const graphics::test::DecodedPng png = graphics::test::read_png(path);
  if (!png.ok) {
    out.error = path + ": missing or not a readable PNG";
  } else if (png.colour_type != PNG_COLOR_TYPE_PALETTE || png.bit_depth != 8) {
    out.error = path + ": not an 8-bit palette PNG";
  } else {
    for (std::size_t k = 0; k < png.palette.size() && k < graphics::kPalette.size(); k++) {
      const graphics::Rgb c{png.palette[k].red, png.palette[k].green, png.palette[k].blue};
      if (!(c == graphics::kPalette[k])) {
        out.error = path + ": its palette is not the screen's";
      }
    }
  }
  if (!out.error.empty()) {
    return out;
  }
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.indices = png.pixels;
  return out;
}

struct Stored {
  const char* name;
  const char* path;  // in the source tree
  ChartData data;
  bool bar;  // the bar chart screen, else the pie chart's
};

void PrintTo(const Stored& s, std::ostream* os) { *os << s.path; }

const ChartData kFruit{"Fruit", {{"apple", 10}, {"pear", 20}, {"plum", 30}}};
const ChartData kSevenLong{"Fourteen chars",
                           {{"Supercalifragi", 32767},
                            {"WWWWWWWWWWWWWW", 5000},
                            {"mmmmmmmmmmmmmm", 12345},
                            {"abcdefghijklmn", 0},
                            {"Zürich-Genève", 999},
                            {"x", 1},
                            {"seventh-label", 20000}}};

// Every script the fonts draw apart: a Greek title; Cyrillic, Japanese,
// Arabic (right to left, joined) and accented Latin labels.
const ChartData kMixedScripts{"Καλά φρούτα",
                              {{"Груша", 10}, {"りんご", 20}, {"تفاح", 30}, {"Brûlée", 40}}};

const Stored kStored[] = {
    {"ReadmePie", "docs/pie.png", kFruit, false},
    {"ReadmeBar", "docs/bar.png", kFruit, true},
    {"SevenLongPie", "tests/charts/golden/seven_long_pie.png", kSevenLong, false},
    {"SevenLongBar", "tests/charts/golden/seven_long_bar.png", kSevenLong, true},
    {"MixedScriptsPie", "tests/charts/golden/mixed_scripts_pie.png", kMixedScripts, false},
    {"MixedScriptsBar", "tests/charts/golden/mixed_scripts_bar.png", kMixedScripts, true},
};

class StoredScreens : public testing::TestWithParam<Stored> {};

TEST_P(StoredScreens, MatchWhatTheChartsDrawNow) {
  const Stored& s = GetParam();
  const Screens screens = draw_charts(s.data);
  ASSERT_EQ(screens.key_waits, 2);
  const Framebuffer& now = s.bar ? screens.bar : screens.pie;
  const std::string stored = std::string(SOURCE_DIR) + "/" + s.path;

  const char* bless = std::getenv("CHARTMAKER_BLESS");
  if (bless != nullptr && std::string(bless) == "1") {
    std::filesystem::create_directories(std::filesystem::path(stored).parent_path());
    std::string error;
    ASSERT_TRUE(graphics::save_png(now, stored, error)) << error;
    return;
  }

  const Decoded d = read_indices(stored);
  ASSERT_TRUE(d.error.empty()) << d.error << "\nHINT: CHARTMAKER_BLESS=1 writes it.";
  ASSERT_EQ(d.width, now.width());
  ASSERT_EQ(d.height, now.height());

  // Unchanged pixels dimmed to grey, changed ones bright red.
  Framebuffer diff(now.width(), now.height());
  int changed = 0;
  for (int y = 0; y < now.height(); y++) {
    for (int x = 0; x < now.width(); x++) {
      const std::uint8_t was = d.indices[std::size_t(y) * d.width + x];
      const bool same = was == now.at(x, y);
      changed += !same;
      diff.row(y)[x] = same ? (was != 0 ? 8 : 0) : 12;
    }
  }
  if (changed == 0) {
    return;
  }

  const std::string out = std::string(BINARY_DIR) + "/tests/charts/" + s.name;
  std::string error;
  EXPECT_TRUE(graphics::save_png(now, out + "_actual.png", error)) << error;
  EXPECT_TRUE(graphics::save_png(diff, out + "_diff.png", error)) << error;
  ADD_FAILURE() << s.path << ": " << changed << " pixels differ from what is drawn now; see " << out
                << "_actual.png and " << out << "_diff.png.\n"
                << "HINT: if the change is intended, rewrite the pictures with "
                   "CHARTMAKER_BLESS=1 and look at them.";
}

INSTANTIATE_TEST_SUITE_P(Pictures, StoredScreens, testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace charts::test
