// -o FILE as a user runs it: the names written beside FILE, the same bytes
// as --save writes for the same chart, and what a wrong FILE gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/formats/format.h"
#include "tests/program/harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kFruit = "Fruit\n3\napple 10\npear 20\nplum 30\n";

// The files in dir, sorted, fixtures left out.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), dir).string();
    if (name != "file" && !name.starts_with("ref/")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's folder
  int status;
  std::vector<std::string> files;  // what the folder holds afterwards, sorted
  // For each written file, the --save file of the same bytes ("" for none).
  std::vector<std::string> same_as;
  std::string remark;  // on the error output ("": none at all)
  bool asked;          // whether the dialogue ran
};

// clang-format off
const std::vector<Case> kCases = {
    {"one PNG name gives both charts", {"-o", "@/fruit.png"}, 0,
     {"fruit-bar.png", "fruit-pie.png"}, {"bar.png", "pie.png"}, "", true},
    {"--output= and an extension in capitals, kept as written", {"--output=@/Fruit.PNG"}, 0,
     {"Fruit-bar.PNG", "Fruit-pie.PNG"}, {"bar.png", "pie.png"}, "", true},
    {"repeated, each in its format", {"-o", "@/c.svg", "-o@/c.png"}, 0,
     {"c-bar.png", "c-bar.svg", "c-pie.png", "c-pie.svg"},
     {"bar.png", "bar.svg", "pie.png", "pie.svg"}, "", true},
    {"only the last dot starts the extension", {"-o", "@/v1.2.svg"}, 0,
     {"v1.2-bar.svg", "v1.2-pie.svg"}, {"bar.svg", "pie.svg"}, "", true},
    {"beside --save", {"-o", "@/x.svg", "--save", "@/d"}, 0,
     {"d/bar.png", "d/pie.png", "x-bar.svg", "x-pie.svg"},
     {"bar.png", "pie.png", "bar.svg", "pie.svg"}, "", true},
    {"a folder that is missing is not made, and nothing is asked", {"-o", "@/missing/x.png"}, 1,
     {}, {}, "cannot use " + std::string("@/missing") + " as a folder", false},
    {"a file where the folder should be", {"-o", "@/file/x.png"}, 1, {}, {}, "not a folder",
     false},
    {"a failed write is told, the other chart is written", {"-o", "@/blocked.png"}, 1,
     {"blocked-bar.png"}, {"bar.png"}, "blocked-pie.png", true},
    {"unknown extension", {"-o", "@/x.jpg"}, 2, {}, {}, "unknown file type .jpg (.png", false},
    {"no extension", {"-o", "@/x"}, 2, {}, {}, "needs an extension", false},
    {"a folder's name", {"-o", "@/"}, 2, {}, {}, "names a folder", false},
    {"no name", {"--no-window", "-o"}, 2, {}, {}, "-o needs a file name", false},
    {"a forgotten name", {"-o", "--no-window"}, 2, {}, {}, "-o needs a file name", false},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Output : public testing::TestWithParam<Case> {};

TEST_P(Output, NamesBytesAndStatus) {
  const Case& c = GetParam();
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  std::ofstream(dir / "file") << "not a folder";
  fs::create_directory(dir / "blocked-pie.png");  // where a chart cannot go
  const fs::path ref = dir / "ref";
  const harness::Result saved = harness::run(
      {harness::chartmaker(), "--no-window", "--save", ref.string(), "--format", "png,svg"},
      kFruit);
  ASSERT_EQ(saved.status, 0) << saved.err;

  std::vector<std::string> args = {harness::chartmaker(), "--no-window"};
  for (std::string a : c.args) {
    if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir.string());
    args.push_back(a);
  }
  const harness::Result r = harness::run(args, kFruit);
  EXPECT_EQ(r.status, c.status) << r.err;
  std::string remark = c.remark;
  if (const auto at = remark.find('@'); at != std::string::npos) {
    remark.replace(at, 1, dir.string());
  }
  if (remark.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(remark), std::string::npos) << r.err;
  }
  EXPECT_EQ(r.out.starts_with("Title of chart?"), c.asked) << r.out;

  fs::remove_all(dir / "blocked-pie.png");
  const std::vector<std::string> got = files_in(dir);
  EXPECT_EQ(got, c.files);
  ASSERT_EQ(c.same_as.size(), c.files.size());
  for (std::size_t k = 0; k < c.files.size() && k < got.size(); ++k) {
    SCOPED_TRACE(c.files[k]);
    const std::string bytes = harness::slurp(dir / c.files[k]);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, harness::slurp(ref / c.same_as[k])) << "differs from --save's";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Output, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Without a display (and no terminal), -o alone draws off screen, as
// --save does, and says where the charts go.
TEST(OutputFormats, NoDisplayDrawsOffScreenForTheFiles) {
  harness::TempDir tmp;
  const fs::path file = tmp.path() / "nd.png";
  const harness::Result r = harness::run({harness::chartmaker(), "-o", file.string()}, kFruit,
                                         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("drawing off screen and saving to " + file.string()), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(tmp.path() / "nd-pie.png"));
  EXPECT_TRUE(fs::exists(tmp.path() / "nd-bar.png"));
}

// --scale N as a user gives it: the PNGs of --save and -o are the charts
// with every pixel an N × N block, read back with libpng; the SVGs are
// those of scale 1.
TEST(OutputFormats, ScaleEnlargesThePngsOnly) {
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  const harness::Result plain = harness::run({harness::chartmaker(), "--no-window", "--save",
                                              (dir / "one").string(), "--format", "png,svg"},
                                             kFruit);
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const int scale : {2, 3, 8}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const fs::path big = dir / ("x" + std::to_string(scale));
    const harness::Result r =
        harness::run({harness::chartmaker(), "--no-window", "--scale", std::to_string(scale),
                      "--save", big.string(), "--format", "png,svg", "-o",
                      (dir / ("o" + std::to_string(scale) + ".png")).string()},
                     kFruit);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* chart : {"pie", "bar"}) {
      SCOPED_TRACE(chart);
      graphics::Framebuffer one(1, 1), got(1, 1);
      std::string why;
      ASSERT_TRUE(harness::read_palette_png(dir / "one" / (chart + std::string(".png")), one, why))
          << why;
      ASSERT_TRUE(harness::read_palette_png(big / (chart + std::string(".png")), got, why)) << why;
      ASSERT_EQ(got.width(), 640 * scale);
      ASSERT_EQ(got.height(), 480 * scale);
      int wrong = 0;
      for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) wrong += got.at(x, y) != one.at(x / scale, y / scale);
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(harness::slurp(dir / ("o" + std::to_string(scale) + "-" + chart + ".png")),
                harness::slurp(big / (chart + std::string(".png"))));
      EXPECT_EQ(harness::slurp(big / (chart + std::string(".svg"))),
                harness::slurp(dir / "one" / (chart + std::string(".svg"))));
    }
  }
}

// Every format of the table through -o: one file holding both charts for
// a paged format, else the two named ones; each -pie/-bar file is what
// --save writes for that format.
TEST(OutputFormats, EveryRowOfTheTable) {
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  std::vector<std::string> args = {harness::chartmaker(), "--no-window"};
  for (const graphics::SaveFormat* f : graphics::save_formats()) {
    args.push_back("-o" + (dir / ("all" + std::string(f->extension()))).string());
  }
  std::string list;
  for (const graphics::SaveFormat* f : graphics::save_formats()) {
    list += (list.empty() ? "" : ",") + std::string(f->name());
  }
  const harness::Result r = harness::run(args, kFruit);
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path ref = dir / "ref";
  const harness::Result saved = harness::run(
      {harness::chartmaker(), "--no-window", "--save", ref.string(), "--format", list}, kFruit);
  ASSERT_EQ(saved.status, 0) << saved.err;
  for (const graphics::SaveFormat* f : graphics::save_formats()) {
    const std::string ext(f->extension());
    SCOPED_TRACE(ext);
    if (f->paged()) {
      EXPECT_FALSE(harness::slurp(dir / ("all" + ext)).empty());
      EXPECT_FALSE(fs::exists(dir / ("all-pie" + ext)));
      continue;
    }
    EXPECT_FALSE(fs::exists(dir / ("all" + ext)));
    for (const char* chart : {"pie", "bar"}) {
      const std::string bytes = harness::slurp(dir / ("all-" + std::string(chart) + ext));
      EXPECT_FALSE(bytes.empty()) << chart;
      EXPECT_EQ(bytes, harness::slurp(ref / (chart + ext))) << chart;
    }
  }
}

}  // namespace
