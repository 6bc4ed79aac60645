// The Wayland window's pure parts: its keys against the SDL window's, and
// which buffer a frame is written into while the compositor holds others.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <random>

#include "graphics/screens/window/shm_buffers.h"
#include "graphics/screens/window/wayland_keys.h"

namespace graphics {
namespace {

using Codes = std::vector<int>;

// Linux input codes of the keys the cases press.
constexpr std::uint32_t kKeyA = 30, kKeyC = 46, kKeyQ = 16, kKeyM = 50, kKey5 = 6, kKeyKp8 = 72;

struct PressCase {
  const char* name;
  XkbPress press;
  Codes codes;
  bool interrupt = false;
};

XkbPress press(std::uint32_t keysym, char32_t base, std::uint32_t evdev, bool ctrl = false,
               std::string_view text = "", bool num_lock = false) {
  return XkbPress{keysym, base, evdev, ctrl, num_lock, text};
}

TEST(WaylandKeys, OnePressGivesTheSdlWindowsCodes) {
  const PressCase cases[] = {
      {"Enter", press(XKB_KEY_Return, 0, 28, false, "\r"), {13}},
      {"keypad Enter", press(XKB_KEY_KP_Enter, 0, 96, false, "\r"), {13}},
      {"Escape", press(XKB_KEY_Escape, 0, 1, false, "\x1b"), {27}},
      {"Backspace", press(XKB_KEY_BackSpace, 0, 14, false, "\b"), {8}},
      {"Shift+Tab", press(XKB_KEY_ISO_Left_Tab, 0, 15), {9}},
      {"Up", press(XKB_KEY_Up, 0, 103), {0, 72}},
      {"Page Down", press(XKB_KEY_Next, 0, 109), {0, 81}},
      {"Delete", press(XKB_KEY_Delete, 0, 111, false, "\x7f"), {0, 83}},
      {"F1", press(XKB_KEY_F1, 0, 59), {0, 59}},
      {"F12", press(XKB_KEY_F12, 0, 88), {0, 134}},
      {"keypad 8 without Num Lock", press(XKB_KEY_KP_Up, 0, kKeyKp8), {0, 72}},
      {"keypad 8 with Num Lock", press(XKB_KEY_KP_8, U'8', kKeyKp8, false, "8", true), {'8'}},
      {"letter", press(XKB_KEY_a, U'a', kKeyA, false, "a"), {'a'}},
      {"Shift+letter", press(XKB_KEY_A, U'a', kKeyA, false, "A"), {'A'}},
      {"Shift+5", press(XKB_KEY_percent, U'5', kKey5, false, "%"), {'%'}},
      {"AZERTY's A (on the Q key)", press(XKB_KEY_a, U'a', kKeyQ, false, "a"), {'a'}},
      {"Latin-1 letter", press(XKB_KEY_eacute, U'é', 3, false, "é"), {0xe9}},
      {"Cyrillic letter", press(XKB_KEY_Cyrillic_ef, U'ф', kKeyA, false, "ф"), {256}},
      {"Ctrl+A", press(XKB_KEY_a, U'a', kKeyA, true, "\x01"), {1}},
      {"Ctrl+C", press(XKB_KEY_c, U'c', kKeyC, true, "\x03"), {}, true},
      {"Ctrl+Shift+C", press(XKB_KEY_C, U'c', kKeyC, true, "\x03"), {}, true},
      {"Ctrl+C, Russian layout", press(XKB_KEY_Cyrillic_es, U'с', kKeyC, true, "с"), {}, true},
      {"Ctrl+A, Russian layout", press(XKB_KEY_Cyrillic_ef, U'ф', kKeyA, true, "ф"), {1}},
      {"Ctrl+[", press(XKB_KEY_bracketleft, U'[', 26, true, "\x1b"), {27}},
      {"Ctrl+Space", press(XKB_KEY_space, U' ', 57, true, "\0"), {0}},
      {"Ctrl+AZERTY's comma (on the M key)", press(XKB_KEY_comma, U',', kKeyM, true, ","), {','}},
      {"Shift alone", press(XKB_KEY_Shift_L, 0, 42), {}},
      {"a dead key", press(XKB_KEY_dead_acute, 0, 40), {}},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyResult keys = wayland_key_codes(c.press);
    EXPECT_EQ(keys.codes, c.codes);
    EXPECT_EQ(keys.interrupt, c.interrupt);
  }
}

using Slots = std::array<SlotState, kBufferSlots>;

TEST(ShmSlots, PicksAFreeBufferOfTheSizeThenAnEmptySlotThenOneToRemake) {
  struct Case {
    const char* name;
    Slots slots;
    int want;
  };
  const SlotState free640{true, false, 640, 480}, held640{true, true, 640, 480};
  const SlotState free900{true, false, 900, 300}, held900{true, true, 900, 300};
  const SlotState none{};
  const Case cases[] = {
      {"none made", {none, none, none}, 0},
      {"the one made is free", {free640, none, none}, 0},
      {"the one made is held: a second", {held640, none, none}, 1},
      {"the free one of the size, not the first", {free900, free640, none}, 1},
      {"shown and pending held: a third, not a wait", {held640, held640, none}, 2},
      {"all three held: wait", {held640, held640, held640}, -1},
      {"a resize, all held: wait", {held900, held900, held900}, -1},
      {"a resize: an empty slot before remaking a free one", {held640, free900, none}, 2},
      {"a resize: the free one of the old size is remade", {held640, free900, held640}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pick_slot(c.slots, 640, 480), c.want);
  }
}

// A storm of resizes against a compositor that holds each attached buffer
// until it has shown the next one, and releases at random moments: no
// frame is ever written into a held buffer, and a paint waits only while
// all are held, never longer than the next release.
TEST(ShmSlots, NoHeldBufferIsWrittenInAResizeStorm) {
  std::mt19937 random(27);
  Slots slots{};
  int shown = -1;  // the slot on the screen
  int waited = 0;
  for (int step = 0; step < 5000; ++step) {
    const int width = 100 + static_cast<int>(random() % 4) * 10, height = 80;
    const int at = pick_slot(slots, width, height);
    if (at < 0) {
      ++waited;
      // All held: the compositor releases one it no longer shows.
      ASSERT_TRUE(std::ranges::all_of(slots, [](const SlotState& s) { return s.held; }));
      ASSERT_GE(shown, 0);
      slots[(shown + 1 + static_cast<int>(random() % (kBufferSlots - 1))) % kBufferSlots].held =
          false;
      continue;
    }
    ASSERT_FALSE(slots[at].held) << "step " << step;
    slots[at] = SlotState{true, true, width, height};  // written and attached
    if (shown >= 0 && shown != at && random() % 3 == 0) slots[shown].held = false;
    shown = at;
  }
  EXPECT_GT(waited, 0) << "the storm never had every buffer held";
}

}  // namespace
}  // namespace graphics
