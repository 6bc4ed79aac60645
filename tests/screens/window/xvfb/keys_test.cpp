// Real key presses in the window, sent with xdotool, give the codes the
// program reads, in the order pressed, also when pressed before the wait;
// one press gives one code in any keyboard layout.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture.h"

namespace graphics::xvfb {

// Keys the US layout has. xdotool types a keysym the layout lacks (é, ф) by
// mapping it to a spare key for a moment; the window may look the key up
// after the mapping is undone and see nothing. Such characters are typed
// through real layouts below.
TEST_F(XvfbTest, RealKeysGiveTheirCodes) {
  struct Key {
    const char* name;
    std::vector<int> codes;
  };
  const std::vector<Key> presses = {
      {"percent", {'%'}}, {"a", {'a'}},        {"shift+a", {'A'}}, {"Shift_L", {}},
      {"Return", {13}},   {"KP_Enter", {13}},  {"Escape", {27}},   {"BackSpace", {8}},
      {"Tab", {9}},       {"F1", {0, 59}},     {"F11", {0, 133}},  {"F12", {0, 134}},
      {"Home", {0, 71}},  {"Delete", {0, 83}}, {"Next", {0, 81}},  {"ctrl+a", {1}},
  };
  std::vector<std::string> names;
  std::vector<int> expected;
  for (const Key& k : presses) {
    names.push_back(k.name);
    expected.insert(expected.end(), k.codes.begin(), k.codes.end());
  }
  Child demo;
  start_demo(demo, static_cast<int>(expected.size()));
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  ASSERT_TRUE(keys(win, names));
  std::vector<int> got;
  while (got.size() < expected.size()) {
    auto l = demo.line();
    ASSERT_TRUE(l.has_value()) << "codes so far: " << ::testing::PrintToString(got);
    if (l->rfind("code ", 0) == 0) got.push_back(std::stoi(l->substr(5)));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(demo.wait_exit(), 0);
}

TEST_F(XvfbTest, KeysPressedBeforeTheWaitAreKeptInOrder) {
  Child demo;
  ASSERT_TRUE(demo.start({DEMO_PATH, dir_.string(), "4", "3000"}, display()));
  expect_line(demo, "drawn");  // the demo now pauses before its first wait
  WindowBox win = find_window();
  ASSERT_NE(win.id, 0u);
  ASSERT_TRUE(keys(win, {"x", "Up", "y"}));
  ASSERT_EQ(demo.line(0ms), std::nullopt) << "the wait began before the keys were pressed";
  std::vector<std::string> lines;
  for (int i = 0; i < 9; ++i) {
    auto l = demo.line();
    ASSERT_TRUE(l.has_value());
    lines.push_back(*l);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"wait 1", "code 120", "wait 2", "code 0", "wait 3",
                                             "code 72", "wait 4", "code 121", "done"}));
  EXPECT_EQ(demo.wait_exit(), 0);
}

// One press, one code, whatever the layout puts on the key: é is the 2 key
// on a French layout, ф the A key on a Russian one. Ctrl chords go by the
// Latin letter on the key (AZERTY's A is where QWERTY has Q), or by the
// key's place where the layout has none; the letter they type is dropped.
TEST_F(XvfbTest, EveryLayoutGivesOneCodePerKey) {
  struct Case {
    const char* layout;
    std::vector<std::string> keys;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"fr", {"eacute", "ctrl+a", "ctrl+q"}, {233, 1, 17}},
      {"ru", {"Cyrillic_ef", "ctrl+Cyrillic_ef", "ctrl+Cyrillic_ve"}, {256, 1, 4}},
      {"de", {"odiaeresis", "ssharp", "ctrl+z"}, {246, 223, 26}},
  };
  if (!in_path("setxkbmap")) GTEST_SKIP() << "setxkbmap not installed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Layout layout(display(), c.layout);
    ASSERT_TRUE(layout.ok());
    Child demo;
    // One wait more than there are codes: a key giving two codes would
    // show as a wrong code, one giving none as a missing one.
    start_demo(demo, static_cast<int>(c.codes.size()) + 1);
    WindowBox win = find_window();
    ASSERT_NE(win.id, 0u);
    ASSERT_TRUE(keys(win, c.keys));
    std::vector<int> got;
    while (got.size() < c.codes.size()) {
      auto l = demo.line();
      ASSERT_TRUE(l.has_value()) << "codes so far: " << ::testing::PrintToString(got);
      if (l->rfind("code ", 0) == 0) got.push_back(std::stoi(l->substr(5)));
    }
    EXPECT_EQ(got, c.codes);
    kill(demo.pid(), SIGTERM);
    demo.wait_exit();
  }
}

}  // namespace graphics::xvfb
