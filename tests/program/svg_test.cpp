// --format svg as a user runs it: the program writes both kinds of file for
// the same run, and a real SVG renderer (rsvg-convert) turns each SVG back
// into the PNG beside it, at its own size and at four times the size. The
// rendering is anti-aliased, so each rendered pixel is taken as the nearest
// palette colour and most, not all, pixels must agree, over the whole
// picture and over the drawing alone.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "tests/program/chart_files.h"
#include "tests/program/harness.h"

namespace {

namespace fs = std::filesystem;
using chart_files::agreement;
using chart_files::kRuns;
using chart_files::quoted;
using chart_files::read_nearest;
using chart_files::Run;
using chart_files::shell;

class SvgFiles : public testing::TestWithParam<Run> {};

TEST_P(SvgFiles, WellFormedAndRenderLikeThePngs) {
  for (const char* tool : {"xmllint", "rsvg-convert"}) {
    if (harness::find_program(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  const harness::Result r = harness::run(
      {harness::chartmaker(), "--no-window", "--save", dir.string(), "--format", "png,svg"},
      GetParam().input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The four files and nothing else (no temporary files left).
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"bar.png", "bar.svg", "pie.png", "pie.svg"}));
  // The PNGs written beside the SVGs, while the shapes were kept, are the
  // charts as drawn without keeping them.
  const std::vector<graphics::Framebuffer> drawn =
      harness::draw_charts(GetParam().labels, GetParam().values);
  ASSERT_EQ(drawn.size(), 2u);

  int k = 0;
  for (const char* chart : {"pie", "bar"}) {
    SCOPED_TRACE(chart);
    const fs::path svg = dir / (std::string(chart) + ".svg");
    const fs::path png = dir / (std::string(chart) + ".png");
    ASSERT_TRUE(fs::exists(svg));
    EXPECT_LE(fs::file_size(svg), 60u * 1024);
    EXPECT_EQ(shell("xmllint --noout " + quoted(svg)), 0) << svg;
    {
      std::ifstream in(svg);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str().find("<image"), std::string::npos) << "no embedded raster";
      EXPECT_NE(text.str().find("<title>"), std::string::npos);
    }

    graphics::Framebuffer want(1, 1);
    std::string why;
    ASSERT_TRUE(harness::read_palette_png(png, want, why)) << why;
    EXPECT_EQ(harness::compare(want, drawn[k++]).count, 0);
    struct Scale {
      int factor;
      double least;
    };
    for (const Scale s : {Scale{1, 0.97}, Scale{4, 0.95}}) {
      SCOPED_TRACE("at " + std::to_string(s.factor) + "x");
      const fs::path out = dir / (std::string(chart) + "-" + std::to_string(s.factor) + "x.png");
      ASSERT_EQ(shell("rsvg-convert -z " + std::to_string(s.factor) + " -o " + quoted(out) + " " +
                      quoted(svg)),
                0);
      graphics::Framebuffer got(1, 1);
      ASSERT_TRUE(read_nearest(out, got, why)) << why;
      ASSERT_EQ(got.width(), 640 * s.factor);
      ASSERT_EQ(got.height(), 480 * s.factor);
      const double share = agreement(got, want, s.factor);
      const double ink = agreement(got, want, s.factor, true);
      RecordProperty(std::string(chart) + "_" + std::to_string(s.factor) + "x",
                     std::to_string(share));
      EXPECT_GE(share, s.least) << "rendered " << out << " against " << png;
      EXPECT_GE(ink, 0.95) << "over the drawing: rendered " << out << " against " << png;
      std::printf("%s %s %dx: %.2f %% of pixels agree (%.2f %% of the ink), %ju bytes\n",
                  GetParam().name, chart, s.factor, 100 * share, 100 * ink,
                  static_cast<std::uintmax_t>(fs::file_size(svg)));
    }
  }
}

// A pie.svg that cannot be written (a folder is in its place) is reported,
// and the bar chart is still written; the status says that something failed.
TEST(SvgFiles, AFailedWriteIsReportedAndTheChartsGoOn) {
  harness::TempDir tmp;
  fs::create_directory(tmp.path() / "pie.svg");
  const harness::Result r = harness::run(
      {harness::chartmaker(), "--no-window", "--save", tmp.path().string(), "--format", "svg,png"},
      kRuns[0].input);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + (tmp.path() / "pie.svg").string()), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "pie.png"));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "bar.svg"));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "bar.png"));
}

// Usage errors end before the dialogue, with status 2 and a pointer to the
// usage text.
TEST(SvgFiles, FormatUsageErrors) {
  harness::TempDir tmp;
  const std::vector<std::vector<std::string>> bad = {
      {"--no-window", "--format", "svg"},
      {"--no-window", "--save", tmp.path().string(), "--format", "gif"},
  };
  for (const std::vector<std::string>& args : bad) {
    std::vector<std::string> argv = {harness::chartmaker()};
    argv.insert(argv.end(), args.begin(), args.end());
    const harness::Result r = harness::run(argv, kRuns[0].input);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\nTry 'chartmaker --help' for more information.\n"), std::string::npos)
        << r.err;
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The README's SVG pair (docs/) is what the program writes for the typical
// run, compared as text. After an intended change rewrite it (with the PNG
// pictures) by
//   CHARTMAKER_BLESS=1 ctest --test-dir build -R StoredScreens
// and look at the new pictures before committing them.
TEST(StoredScreensSvg, ReadmePairIsWhatTheProgramWritesNow) {
  harness::TempDir tmp;
  const harness::Result r = harness::run(
      {harness::chartmaker(), "--no-window", "--save", tmp.path().string(), "--format", "svg"},
      kRuns[0].input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "pie.png")) << "--format svg writes no PNG";
  const char* bless = std::getenv("CHARTMAKER_BLESS");
  for (const char* chart : {"pie", "bar"}) {
    SCOPED_TRACE(chart);
    const fs::path now = tmp.path() / (std::string(chart) + ".svg");
    const fs::path stored = fs::path(SOURCE_DIR) / "docs" / (std::string(chart) + ".svg");
    if (bless != nullptr && std::string(bless) == "1") {
      fs::copy_file(now, stored, fs::copy_options::overwrite_existing);
      continue;
    }
    std::ifstream a(now), b(stored);
    ASSERT_TRUE(b.good()) << stored << " is missing.\nHINT: CHARTMAKER_BLESS=1 writes it.";
    std::string la, lb;
    for (int line = 1;; ++line) {
      const bool more_a = static_cast<bool>(std::getline(a, la));
      const bool more_b = static_cast<bool>(std::getline(b, lb));
      if (!more_a && !more_b) break;
      if (more_a != more_b || la != lb) {
        const fs::path keep = fs::path(BINARY_DIR) / "tests" / (std::string(chart) + "_actual.svg");
        fs::copy_file(now, keep, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << stored << " line " << line << " differs from what is written now:\n  "
                      << "stored: " << lb << "\n  now:    " << la << "\nsee " << keep
                      << "\nHINT: if the change is intended, rewrite it with CHARTMAKER_BLESS=1 "
                         "and look at it.";
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SvgFiles, testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
