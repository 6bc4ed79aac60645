// Text from an untrusted answers file, as the program echoes and shapes
// it: remarks carry no control character a terminal would obey, the
// dialogue's prompts and remarks reach one terminal in the order made, and
// FriBidi is loaded only for right-to-left text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/controls.h"
#include "tests/program/harness.h"

namespace {

using controls::first_control;

TEST(UntrustedText, RemarksQuoteControlCharactersAsEscapes) {
  // An OSC that retitles the window, BEL, a screen clear, a byte that is
  // not UTF-8, and a label with CSI (C1) and colour changes.
  const std::string input =
      "A\033]0;owned\007\033[2J\377BCDEFGHIJKLMNOP\n1\nx\u009B2J\033[31mredredredred 1\n";
  const harness::Result r = harness::run({harness::chartmaker(), "--no-window"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(first_control(r.out), first_control(std::string("Title of chart?...\n")));
  EXPECT_EQ(first_control(r.err), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"(stored as "A\x1B]0;owned\x07\x1B[2")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"(shortened to "x\u009B2J\x1B[31mredre")"), std::string::npos) << r.err;
}

// Arguments and names from the environment reach messages too: an
// unknown option, a folder that cannot be made, a display that is no
// display. Each message line shows their control characters as escapes.
TEST(UntrustedText, MessagesQuotingArgumentsAndTheEnvironmentShowEscapes) {
  harness::TempDir dir;
  const std::string file = (dir.path() / "file").string();
  ASSERT_TRUE(harness::run({"/bin/sh", "-c", "echo > \"$0\"", file}, "").status == 0);
  // A line break too, which must not start a line that reads as a
  // message of its own.
  const std::string evil = "\033]0;owned\007\u202E\nchartmaker: forged";
  const struct {
    const char* name;
    std::vector<std::string> args;
    harness::EnvChanges env;
    const char* quoted;  // as the message must show it
  } cases[] = {
      {"an unknown option", {"--x" + evil}, {}, R"(--x\x1B]0;owned\x07\u202E\nchartmaker: forged)"},
      {"a folder under a file",
       {"--no-window", "--save", file + "/" + evil},
       {},
       R"(/\x1B]0;owned\x07\u202E\nchartmaker: forged)"},
      {"a display that is none",
       {},
       {"DISPLAY=" + evil, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},
       R"(\x1B]0;owned\x07\u202E\nchartmaker: forged)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {harness::chartmaker()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const harness::Result r = harness::run(args, "Fruit\n1\nlabel 1\n", c.env);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(first_control(r.err), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.quoted), std::string::npos) << r.err;
    for (std::size_t at = 0; at < r.err.size();) {  // every line is a message
      if (r.err.compare(at, 24, "Try 'chartmaker --help' ") == 0) break;
      EXPECT_EQ(r.err.compare(at, 12, "chartmaker: "), 0) << r.err.substr(at);
      at = r.err.find('\n', at);
      at = at == std::string::npos ? r.err.size() : at + 1;
    }
  }
}

TEST(UntrustedText, PromptsAndRemarksOnOnePipeKeepTheirOrder) {
  const harness::Result r =
      harness::run({"/bin/sh", "-c", "exec \"$0\" --no-window 2>&1", harness::chartmaker()},
                   "Fruit\nmany\n2\napple x\n10\npear 99999\n20\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "chartmaker: --no-window without --save or -o: the charts will be neither shown nor "
            "saved\n"
            "Title of chart?...\n Total no. of values? ( < 8)..."
            "chartmaker: a whole number is expected for the count; type it again\n"
            "To get a sectorgraph; Type label and corresponding value: \n1)..."
            "chartmaker: a whole number is expected for the value of item 1; type it again\n"
            " \n2)..."
            "chartmaker: the value of item 2 must be a whole number from 0 to 32767; type it "
            "again\n");
}

// Libraries the dynamic loader opened for a run, by LD_DEBUG's account.
bool loads(const std::string& title, const std::string& library) {
  const harness::Result r = harness::run({harness::chartmaker(), "--no-window"},
                                         title + "\n1\nlabel 1\n", {"LD_DEBUG=files"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("file=libc.so.6"), std::string::npos) << "no LD_DEBUG trace";
  return r.err.find("file=" + library) != std::string::npos;
}

TEST(UntrustedText, FriBidiIsLoadedOnlyForRightToLeftText) {
  struct Case {
    const char* title;
    bool utf8proc, fribidi;
  };
  const Case cases[] = {
      {"Fruit", false, false}, {"Früit", true, false},     {"Καλά φρούτα 東京 ✓", true, false},
      {"فواكه", true, true},   {"Fruit שלום", true, true}, {"Digits ٣٤", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(loads(c.title, "libutf8proc.so"), c.utf8proc);
    EXPECT_EQ(loads(c.title, "libfribidi.so"), c.fribidi);
  }
}

}  // namespace
