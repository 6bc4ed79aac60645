// Standard output that cannot be written: a full disk is reported and
// ends the program with status 1, whichever way the program ends, while a
// pipe whose reader has gone ends it with SIGPIPE, as it ends any tool.
#include <gtest/gtest.h>

#include <csignal>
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
