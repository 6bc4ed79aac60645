// --data FILE as a user runs it: a CSV exported from a spreadsheet (or
// piped in) gives the charts the dialogue gives for the same items, byte
// for byte; a bad file ends with status 1 before anything opens or is
// written, its message naming the file, the line and the field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program/harness.h"

namespace {
namespace fs = std::filesystem;
using harness::EnvChanges;

// No display of any kind, so no window can open.
const EnvChanges kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The same chart typed into the dialogue and read from CSV files in the
// ways spreadsheets write them: the saved PNG and SVG files are the same
// bytes, and with --data nothing is written on standard output.
TEST(DataFile, ChartsAreTheDialoguesByteForByte) {
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  const harness::Result typed = harness::run({harness::chartmaker(), "--no-window", "--save",
                                              (dir / "typed").string(), "--format", "png,svg"},
                                             "Fruit\n3\napple 10\npear 20\nplum 30\n");
  ASSERT_EQ(typed.status, 0) << typed.err;

  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"plain.csv", "apple,10\npear,20\nplum,30\n"},
      {"excel.csv", "\xEF\xBB\xBFlabel,value\r\napple,10\r\npear,20\r\nplum,30\r\n"},
      {"german.csv", "Obst;Menge\n\"apple\";10\npear;20\n\nplum;30;;\n"},
      {"tabs.tsv", "apple\t10\npear\t20\nplum\t30"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    write(dir / f.name, f.bytes);
    const fs::path out = dir / (std::string(f.name) + ".out");
    const harness::Result r =
        harness::run({harness::chartmaker(), "--data", (dir / f.name).string(), "--title", "Fruit",
                      "--no-window", "--save", out.string(), "--format", "png,svg"},
                     "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "the dialogue was written";
    EXPECT_EQ(r.err, "");
    for (const char* chart : {"pie.png", "bar.png", "pie.svg", "bar.svg"}) {
      const std::string want = harness::slurp(dir / "typed" / chart);
      ASSERT_FALSE(want.empty()) << chart;
      EXPECT_TRUE(harness::slurp(out / chart) == want) << chart << " differs";
    }
  }
}

// Standard input from a pipe, and titles: --title, the file's name, or
// none for "-"; a long one is shortened with the dialogue's remark.
TEST(DataFile, StandardInputAndTitles) {
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  write(dir / "fruit sales.csv", "green apple,10\n\"pear, ripe\",20\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string title;
    std::string remark;
  } cases[] = {
      {"a pipe, no title", {"--data", "-"}, "green apple,10\n\"pear, ripe\",20\n", "", ""},
      {"a pipe, titled",
       {"--data=-", "--title", "Fruit"},
       "green apple,10\n\"pear, ripe\",20",
       "Fruit",
       ""},
      {"the file's name", {"--data", (dir / "fruit sales.csv").string()}, "", "fruit sales", ""},
      {"a long title",
       {"--title", "Fruit sold in the year", "--data", (dir / "fruit sales.csv").string()},
       "",
       "Fruit sold in ",
       "chartmaker: the title was longer than 14 characters and was shortened to \"Fruit sold in "
       "\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / "out";
    fs::remove_all(out);
    std::vector<std::string> args = {harness::chartmaker(), "--no-window", "--save", out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const harness::Result r = harness::run(args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.remark);
    const std::vector<graphics::Framebuffer> want =
        harness::draw_charts({c.title, "green apple", "pear, ripe"}, {10, 20});
    const char* names[] = {"pie.png", "bar.png"};
    for (int k = 0; k < 2; ++k) {
      graphics::Framebuffer got(1, 1);
      std::string why;
      ASSERT_TRUE(harness::read_palette_png(out / names[k], got, why)) << why;
      EXPECT_EQ(harness::compare(got, want[k]).count, 0) << names[k];
    }
  }
}

// A file that cannot be read or is not good: status 1 and one message that
// names the file, the line and the field, and nothing else happens. With
// no display at all, a program that chose its screen first would say it
// cannot open a window; the save folder is never made.
TEST(DataFile, ABadFileEndsBeforeAnythingOpensOrIsWritten) {
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  const struct {
    const char* name;
    std::string file;  // "" for none, "-" for standard input, "/" for a folder
    std::string input;
    std::string message;  // the whole error output, with "@" for the file's path
  } cases[] = {
      {"eight items", "a,1\nb,2\nc,3\nd,4\ne,5\nf,6\ng,7\nh,8\n", "",
       "chartmaker: @:8: field 1: a chart holds at most 7 items, and this row would be item 8\n"},
      {"a bad value after an overlong label", "abcdefghijklmnopq,1\nb,\x1b[31mten\n", "",
       "chartmaker: @:1: field 1: label 1 was longer than 14 characters and was shortened to "
       "\"abcdefghijklmn\"\n"
       "chartmaker: @:2: field 2: a whole number is expected for the value of item 2, not "
       "\"\\x1B[31mten\"\n"},
      {"a first row with a decimal", "apple,10.5\npear,20\n", "",
       "chartmaker: @:1: field 2: a whole number is expected for the value of item 1, not "
       "\"10.5\"\n"},
      {"a first row alone with a decimal comma", "a;1,5\n", "",
       "chartmaker: @:1: field 2: a whole number is expected for the value of item 1, not "
       "\"1,5\"\n"},
      {"invalid UTF-8", "K\xE4se;3\n", "",
       "chartmaker: @:1: field 1: label 1 is not valid UTF-8: \"K\\xE4se\" (save the file as "
       "UTF-8, e.g. \"CSV UTF-8\")\n"},
      {"a missing file", "", "", "chartmaker: cannot read @: No such file or directory\n"},
      {"a folder", "/", "", "chartmaker: cannot read @: Is a directory\n"},
      {"bad data from a pipe", "-", "apple,10\npear,-20\n",
       "chartmaker: standard input:2: field 2: the value of item 2 must be a whole number from 0 "
       "to 32767, not \"-20\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.file == "-" ? "-" : (dir / "data.csv").string();
    fs::remove_all(dir / "data.csv");
    if (c.file == "/") {
      fs::create_directory(path);
    } else if (!c.file.empty() && c.file != "-") {
      write(path, c.file);
    }
    const fs::path save = dir / "charts";
    const harness::Result r = harness::run(
        {harness::chartmaker(), "--data", path, "--save", save.string()}, c.input, kNoDisplay);
    std::string want = c.message;
    if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, path);
    if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, want);
    EXPECT_FALSE(fs::exists(save)) << "the save folder was made";
  }
}

// --title without --data, and --title without its TEXT: one line each,
// the one that says what is missing.
TEST(DataFile, TitleWithoutDataOrTextIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--title", "Fruit"},
       "chartmaker: --title needs --data FILE (without it, the dialogue asks for the title)\n"},
      {{"--title"}, "chartmaker: --title needs a title (--title TEXT)\n"},
      {{"--title", "--no-window", "-o", "t.png"},
       "chartmaker: --title needs a title (--title TEXT)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {harness::chartmaker()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    const harness::Result r = harness::run(args, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "Try 'chartmaker --help' for more information.\n");
  }
}

}  // namespace
