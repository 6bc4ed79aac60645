// Standard output that cannot be written: a full disk is reported and
// ends the program with status 1, whichever way the program ends, while a
// pipe whose reader has gone ends it with SIGPIPE, as it ends any tool.
// A standard descriptor left closed by the caller is told like a full disk
// (output) or taken as empty input, and never lets a file the program
// opens take its number.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program/harness.h"

namespace {

const std::string kFruit = "Fruit\n3\napple 10\npear 20\nplum 30\n";

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@" stands for a fresh folder
  std::string input;
};

class FullStdout : public testing::TestWithParam<Case> {};

TEST_P(FullStdout, IsToldAndEndsWithStatusOne) {
  harness::TempDir dir;
  std::string command = "exec \"$0\"";
  std::vector<std::string> args = {"/bin/sh", "-c", "", harness::chartmaker()};
  for (const std::string& a : GetParam().args) {
    args.push_back(a == "@" ? dir.path().string() : a);
    command += " \"$" + std::to_string(args.size() - 4) + "\"";
  }
  args[2] = command + " > /dev/full";
  const harness::Result r = harness::run(args, GetParam().input, {}, 30);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("chartmaker: cannot write to standard output"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, FullStdout,
                         testing::Values(Case{"dialogue", {"--no-window", "--save", "@"}, kFruit},
                                         Case{"dialogue_cut_short", {"--no-window"}, "Fruit\n"},
                                         Case{"help", {"--help"}, ""},
                                         Case{"version", {"--version"}, ""}),
                         [](const testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.name);
                         });

struct Closed {
  const char* name;
  const char* redirect;           // the shell's closing of a descriptor
  std::vector<std::string> args;  // "@" stands for a fresh folder
  int status;
  const char* message;  // in the error output ("" when it is closed)
  bool saved;           // both charts written, and read back whole
};

class ClosedDescriptor : public testing::TestWithParam<Closed> {};

// Without a display: the window cannot open, so without --no-window the
// program also warns that it draws off screen.
TEST_P(ClosedDescriptor, IsToldOrIgnoredAndTakesNoFileInItsPlace) {
  const Closed& c = GetParam();
  harness::TempDir dir;
  std::string command = "exec \"$0\"";
  std::vector<std::string> args = {"/bin/sh", "-c", "", harness::chartmaker()};
  for (const std::string& a : c.args) {
    args.push_back(a == "@" ? dir.path().string() : a);
    command += " \"$" + std::to_string(args.size() - 4) + "\"";
  }
  args[2] = command + " " + c.redirect;
  // A title too long to keep whole, so that a warning is written too.
  const harness::Result r = harness::run(args, "A title far too long to keep\n" + kFruit.substr(6),
                                         {"DISPLAY", "WAYLAND_DISPLAY"}, 30);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  for (const char* name : {"pie.png", "bar.png"}) {
    graphics::Framebuffer frame(1, 1);
    std::string why = "not written";
    const std::filesystem::path png = dir.path() / name;
    EXPECT_EQ(std::filesystem::exists(png) && harness::read_palette_png(png, frame, why), c.saved)
        << name << ": " << why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosedDescriptor,
    testing::Values(Closed{"stdout_no_window",
                           ">&-",
                           {"--no-window", "--save", "@"},
                           1,
                           "chartmaker: cannot write to standard output: Bad file descriptor",
                           true},
                    Closed{"stdout_no_display",
                           ">&-",
                           {"--save", "@"},
                           1,
                           "chartmaker: cannot write to standard output: Bad file descriptor",
                           true},
                    Closed{"stderr_no_window", "2>&-", {"--no-window", "--save", "@"}, 0, "", true},
                    Closed{"stderr_no_display", "2>&-", {"--save", "@"}, 0, "", true},
                    Closed{"stdin",
                           "<&-",
                           {"--no-window", "--save", "@"},
                           1,
                           "the input ended before the chart data were complete",
                           false},
                    // Open, but no read succeeds: an error, not the end.
                    Closed{"stdin_a_folder",
                           "</",
                           {"--no-window", "--save", "@"},
                           1,
                           "chartmaker: cannot read standard input: Is a directory",
                           false}),
    [](const testing::TestParamInfo<Closed>& i) { return std::string(i.param.name); });

TEST(ClosedPipe, EndsTheProgramWithSigpipe) {
  harness::TempDir dir;
  // The reader (:) is gone before the program writes its first prompt.
  const harness::Result r =
      harness::run({"/bin/sh", "-c",
                    "{ sleep 0.3; \"$0\" --no-window --save \"$1\"; echo \"status $?\" >&2; } | :",
                    harness::chartmaker(), dir.path().string()},
                   kFruit, {}, 30);
  EXPECT_NE(r.err.find("status " + std::to_string(128 + SIGPIPE)), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
}

}  // namespace
