// The built chartmaker, run as a user would run it from a script: piped
// input, its exit status, its exact standard output, its remarks, and the
// PNGs it saves, compared pixel for pixel with the charts drawn directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program/harness.h"

namespace {
namespace fs = std::filesystem;
using harness::EnvChanges;

// Chart data as a user would pipe them: the title, the number of items, then a label and its value
// for each. Cases that reuse this input expect the labels Fruit, apple, pear, plum and the values
// 10, 20, 30.
const std::string kFruit = "Fruit\n3\napple 10\npear 20\nplum 30\n";
// The prompts for three items, compared byte for byte: each numbered prompt but the last is
// followed by a space and a newline, and nothing follows the final "3)...".
const std::string kFruitOut =
    "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label and "
    "corresponding value: \n1)... \n2)... \n3)...";
// No display of any kind, so no window can open.
const EnvChanges kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// What a run with --save should leave in the folder.
enum class Saved { kNone, kBoth, kBarOnly };

// One run of the program and all that it must leave behind. The table fills the fields by
// position, so a field added or moved here means changing every row of kCases.
struct Case {
  const char* name;
  // Only the first "@" in an argument is replaced, and an argument without one is passed on as it
  // stands.
  std::vector<std::string> args;  // "@" stands for the save folder
  std::string input;
  EnvChanges env;
  // The values used are 0, 1 and 2. harness::run gives -1 on a timeout, so a run that hangs can't
  // match a row.
  int status;
  std::string out;
  // An empty list is a strict demand of its own: the run must then write nothing at all to its
  // error output.
  std::vector<std::string> remarks;  // each must appear on the error output
  Saved saved;
  // The data the saved charts must show (labels[0] the title).
  std::vector<std::string> labels;
  // One shorter than labels, because labels[0] is the title: values[0] belongs to labels[1]. Both
  // stay empty in rows that save nothing.
  std::vector<int> values;
};

// clang-format off
const std::vector<Case> kCases = {
    {"typical run saved off screen", {"--no-window", "--save", "@"}, kFruit, {}, 0, kFruitOut, {},
     Saved::kBoth, {"Fruit", "apple", "pear", "plum"}, {10, 20, 30}},
    {"items on two lines with CRs, into a folder that is made",
     {"--no-window", "--save=@/new/deeper"}, "Fruit\r\n3\r\napple\r\n10\r\npear\r\n20\r\nplum 30",
     {}, 0, kFruitOut, {}, Saved::kBoth, {"Fruit", "apple", "pear", "plum"}, {10, 20, 30}},
    {"all values 0 still give both screens", {"--no-window", "--save", "@"}, "Zero\n2\na 0\nb 0\n",
     {}, 0, "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label "
            "and corresponding value: \n1)... \n2)...",
     {}, Saved::kBoth, {"Zero", "a", "b"}, {0, 0}},
    {"no items", {"--no-window", "--save", "@"}, "Empty chart\n-4\n", {}, 0,
     "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label and "
     "corresponding value:",
     {}, Saved::kBoth, {"Empty chart"}, {}},
    {"seven large values, long labels, mends on the way", {"--no-window", "--save", "@"},
     "Largest values ever\n12\n7\nalpha 32767\nbravo x\n32767\ncharlie 32767\n"
     "deltadeltadeltadelta 32767\necho 32767\nfoxtrot 40000\n32767\ngolf 32767\n",
     {}, 0,
     "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label and "
     "corresponding value: \n1)... \n2)... \n3)... \n4)... \n5)... \n6)... \n7)...",
     {"title was longer", "whole number is expected for the value of item 2",
      "label 4 was longer", "from 0 to 32767"},
     Saved::kBoth,
     {"Largest values", "alpha", "bravo", "charlie", "deltadeltadelt", "echo", "foxtrot", "golf"},
     {32767, 32767, 32767, 32767, 32767, 32767, 32767}},
    {"a title line of 20 MB keeps its first 14 characters", {"--no-window", "--save", "@"},
     "Fruit and more" + std::string(20 << 20, 'z') + "\n3\napple 10\npear 20\nplum 30\n", {}, 0,
     kFruitOut, {"the title was longer than 14 characters and was shortened to \"Fruit and more\""},
     Saved::kBoth, {"Fruit and more", "apple", "pear", "plum"}, {10, 20, 30}},
    {"no display but --save draws off screen by itself", {"--save", "@"}, kFruit, kNoDisplay, 0,
     kFruitOut, {"drawing off screen"}, Saved::kBoth, {"Fruit", "apple", "pear", "plum"},
     {10, 20, 30}},
    {"no display and no option: nothing is asked", {}, kFruit, kNoDisplay, 1, "",
     {"cannot open a window", "--no-window", "--terminal", "--save DIR"}, Saved::kNone, {}, {}},
    {"the input ends early", {"--no-window", "--save", "@"}, "Fruit\n3\napple 10\n", {}, 1,
     "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label and "
     "corresponding value: \n1)... \n2)...",
     {"the input ended before the chart data were complete"}, Saved::kNone, {}, {}},
    {"no input at all", {"--no-window"}, "", {}, 1, "Title of chart?...\n",
     {"the input ended before"}, Saved::kNone, {}, {}},
    {"a failed write is told, the charts go on, status 1", {"--no-window", "--save", "@"}, kFruit,
     {}, 1, kFruitOut, {"pie.png"}, Saved::kBarOnly, {"Fruit", "apple", "pear", "plum"},
     {10, 20, 30}},
    {"a save folder that cannot be made", {"--no-window", "--save", "@/file/sub"}, kFruit, {}, 1, "",
     {"cannot use"}, Saved::kNone, {}, {}},
    {"unknown option", {"--colour"}, kFruit, {}, 2, "", {"unknown argument: --colour", "Try 'chartmaker --help'"},
     Saved::kNone, {}, {}},
    {"--save without a folder", {"--no-window", "--save"}, kFruit, {}, 2, "",
     {"--save needs a folder", "Try 'chartmaker --help'"}, Saved::kNone, {}, {}},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Program : public testing::TestWithParam<Case> {};

// Each row gets a fresh folder, so runs can't see each other's PNGs. The fixtures must be in place
// before the program starts. Status and output are checked with EXPECT, so a mismatch there still
// lets the saved files be examined.
TEST_P(Program, StatusOutputAndSavedCharts) {
  const Case& c = GetParam();
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  // Fixtures for the failure cases: a file where a folder should go, and a
  // folder where pie.png should be written.
  std::ofstream(dir / "file") << "not a folder";
  // A folder already named pie.png can't be opened as a file for writing, so the first chart fails
  // while bar.png can still be written beside it.
  if (c.saved == Saved::kBarOnly) {
    fs::create_directory(dir / "pie.png");
  }

  std::vector<std::string> args = {harness::chartmaker()};
  // Where the PNGs are looked for. It stays the temporary folder itself when no argument holds an
  // "@", so such rows still check that nothing was saved there.
  fs::path save = dir;
  // Taken by copy, since the "@" is replaced in place and the table is const.
  for (std::string a : c.args) {
    if (const auto at = a.find('@'); at != std::string::npos) {
      a.replace(at, 1, dir.string());
      // The folder is what follows "=", or the whole argument when there is none. With DIR as the
      // temporary folder, "--save=@/new/deeper" becomes "--save=DIR/new/deeper" and save becomes
      // DIR/new/deeper; a lone "@" gives DIR.
      save = a.substr(a.find('=') == std::string::npos ? 0 : a.find('=') + 1);
    }
    args.push_back(a);
  }
  const harness::Result r = harness::run(args, c.input, c.env);

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  // Remarks are searched for as substrings, in any order, so a row may quote just the telling part
  // of a message.
  for (const std::string& remark : c.remarks) {
    EXPECT_NE(r.err.find(remark), std::string::npos) << "want \"" << remark << "\" in:\n" << r.err;
  }
  if (c.remarks.empty()) {
    EXPECT_EQ(r.err, "");
  }

  if (c.saved == Saved::kNone) {
    EXPECT_FALSE(fs::exists(save / "pie.png"));
    EXPECT_FALSE(fs::exists(save / "bar.png"));
    return;
  }
  // Drawn in this process as pie first, bar second, the same order as names below, so that one
  // index serves both. The size is asserted because want[k] is read without a check.
  const std::vector<graphics::Framebuffer> want = harness::draw_charts(c.labels, c.values);
  ASSERT_EQ(want.size(), 2u);
  const char* names[] = {"pie.png", "bar.png"};
  // With kBarOnly the loop starts at 1, as pie.png is the fixture folder there and not an image.
  for (int k = c.saved == Saved::kBarOnly ? 1 : 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    // The 1 by 1 size is only a placeholder for the reader to replace; the size checks below look
    // at what came from the file.
    graphics::Framebuffer got(1, 1);
    std::string why;
    // Fatal on failure, since a comparison with an unread frame would only add noise.
    ASSERT_TRUE(harness::read_palette_png(save / names[k], got, why)) << why;
    EXPECT_EQ(got.width(), 640);
    EXPECT_EQ(got.height(), 480);
    const harness::Diff d = harness::compare(got, want[k]);
    EXPECT_EQ(d.count, 0) << "first difference at (" << d.x << ", " << d.y << ")";
  }
  // Nothing but the charts is left in the folder (no temporary files).
  for (const auto& entry : fs::directory_iterator(save)) {
    const std::string name = entry.path().filename().string();
    // Besides the charts, the names let through are the "file" fixture and "new". The listing
    // isn't recursive, so only entries directly in the save folder are judged.
    EXPECT_TRUE(name == "pie.png" || name == "bar.png" || name == "file" || name == "new") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Program, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Test names can't hold spaces or punctuation, so each such character
                           // becomes "_": "no items" runs as no_items. Two rows whose names differ
                           // only in punctuation would clash, and names must be unique within the
                           // suite.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// The --save folder is made when the first chart is written into it, so
// that a run that ends before leaves nothing behind; one that cannot be
// made is still told before anything is asked.
TEST(ProgramInfo, TheSaveFolderIsMadeOnlyForACharts) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // "@" the test's folder
    std::string input;
    int status;
    bool made;
    std::string err;  // part of the error output
  } cases[] = {
      {"charts written", {"--no-window", "--save", "@/a/b"}, kFruit, 0, true, ""},
      {"the input ends early",
       {"--no-window", "--save", "@/a/b"},
       "Fruit\n3\napple 10\n",
       1,
       false,
       "the input ended"},
      {"no input at all", {"--no-window", "--save", "@/a"}, "", 1, false, "the input ended"},
      {"under a file",
       {"--no-window", "--save", "@/file/a"},
       kFruit,
       1,
       false,
       "cannot use @/file/a as a folder for the charts: Not a directory"},
      {"a file itself",
       {"--no-window", "--save", "@/file"},
       kFruit,
       1,
       false,
       "cannot use @/file as a folder for the charts: not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::TempDir tmp;
    std::ofstream(tmp.path() / "file") << "not a folder";
    const auto place = [&](std::string a) {
      if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, tmp.path());
      return a;
    };
    std::vector<std::string> argv = {harness::chartmaker()};
    for (const std::string& a : c.args) argv.push_back(place(a));
    const harness::Result r = harness::run(argv, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(place(c.err)), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(tmp.path() / "a"), c.made);
    if (c.status == 1 && c.input == kFruit) {
      EXPECT_EQ(r.out, "") << "asked before the refusal";
    }
  }
}

// --no-window with nothing to write says that nothing will come of it,
// then holds the dialogue as asked.
TEST(ProgramInfo, NoWindowWithNothingToSaveSaysSo) {
  const harness::Result r = harness::run({harness::chartmaker(), "--no-window"}, kFruit);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFruitOut);
  EXPECT_EQ(r.err,
            "chartmaker: --no-window without --save or -o: the charts will be neither shown nor "
            "saved\n");
  harness::TempDir tmp;
  const harness::Result saved = harness::run(
      {harness::chartmaker(), "--no-window", "-o", (tmp.path() / "c.png").string()}, kFruit);
  EXPECT_EQ(saved.err, "");
}

// A usage error is its one line and a pointer to --help on the error
// output, nothing on standard output, status 2.
TEST(ProgramInfo, AUsageErrorIsOneLineAndWhereToLook) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--colour"}, {"--save"}, {"-o", "x.jpg"}, {"--scale", "9"}}) {
    std::vector<std::string> argv = {harness::chartmaker()};
    argv.insert(argv.end(), args.begin(), args.end());
    const harness::Result r = harness::run(argv, kFruit);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    const std::string tail = "\nTry 'chartmaker --help' for more information.\n";
    ASSERT_GT(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    EXPECT_EQ(r.err.rfind("chartmaker: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
}

TEST(ProgramInfo, HelpAndVersionGoToStandardOutput) {
  const harness::Result help = harness::run({harness::chartmaker(), "--help"}, "");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the help text free.
  EXPECT_EQ(help.out.rfind("Usage: chartmaker", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  const harness::Result version = harness::run({harness::chartmaker(), "--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("chartmaker ") + CHARTMAKER_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

// --help and --version need nothing but the C and C++ runtimes, so they
// load nothing else (the dynamic loader's own account of the files it
// opens; the sanitizer build adds its runtimes); nor does a run that saves
// the typical chart's PNGs, whose chunks the writer makes itself.
TEST(ProgramInfo, HelpAndVersionLoadOnlyTheRuntimes) {
  const std::vector<std::string> runtimes = {"libc.so.6",     "libm.so.6",  "libstdc++.so.6",
                                             "libgcc_s.so.1", "libasan.so", "libubsan.so"};
  auto loaded = [](const std::string& debug) {
    std::vector<std::string> files;
    for (std::size_t at = debug.find("file="); at != std::string::npos;
         at = debug.find("file=", at + 1)) {
      const std::size_t end = debug.find_first_of(" \t\n[", at + 5);
      files.push_back(debug.substr(at + 5, end - at - 5));
    }
    return files;
  };
  harness::TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  } runs[] = {
      {"--help", {"--help"}, ""},
      {"--version", {"--version"}, ""},
      {"--save",
       {"--no-window", "--save", dir.path().string()},
       "Fruit\n3\napple 10\npear 20\nplum 30\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<std::string> argv = {harness::chartmaker()};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    const harness::Result r = harness::run(argv, run.input, {"LD_DEBUG=files"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> files = loaded(r.err);
    EXPECT_FALSE(files.empty()) << "no loader trace:\n" << r.err;
    for (const std::string& f : files) {
      const bool runtime = std::any_of(runtimes.begin(), runtimes.end(),
                                       [&](const std::string& rt) { return f.rfind(rt, 0) == 0; });
      EXPECT_TRUE(runtime) << run.name << " loads " << f;
    }
  }
  EXPECT_TRUE(fs::exists(dir.path() / "pie.png") && fs::exists(dir.path() / "bar.png"));
}

}  // namespace
