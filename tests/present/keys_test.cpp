/*
 * Checks how key input turns into lists of integer codes along two paths: window events, split
 * between key presses and typed text, and raw terminal bytes. Special keys come out as 0 followed
 * by a second number, so Up is {0, 72} from an SDL key and from an escape sequence alike. Ctrl+C
 * adds no code of its own but sets a separate flag, which both table-driven tests compare along
 * with the codes.
 */
#include "graphics/present/keys.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

namespace graphics {
namespace {

using Codes = std::vector<int>;

// Empty codes mean that the press itself yields nothing, as for a bare modifier or a key whose
// character arrives as text.
struct WindowCase {
  const char* name;
  int sym;
  int mod;
  Codes codes;
  bool interrupt = false;
};

// Ctrl with a letter gives its place in the alphabet, so A is 1 and Z is 26, but C interrupts
// instead of giving 3. Keypad 8 acts as Up only while Num Lock is off.
TEST(WindowKeys, MapsKeyPresses) {
  const WindowCase cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, {13}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, {13}},
      {"Escape", SDLK_ESCAPE, KMOD_NONE, {27}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {8}},
      {"Tab", SDLK_TAB, KMOD_NONE, {9}},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, {9}},
      {"Up", SDLK_UP, KMOD_NONE, {0, 72}},
      {"Down", SDLK_DOWN, KMOD_NONE, {0, 80}},
      {"Left", SDLK_LEFT, KMOD_NONE, {0, 75}},
      {"Right", SDLK_RIGHT, KMOD_NONE, {0, 77}},
      {"Home", SDLK_HOME, KMOD_NONE, {0, 71}},
      {"End", SDLK_END, KMOD_NONE, {0, 79}},
      {"Page Up", SDLK_PAGEUP, KMOD_NONE, {0, 73}},
      {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
      {"Insert", SDLK_INSERT, KMOD_NONE, {0, 82}},
      {"Delete", SDLK_DELETE, KMOD_NONE, {0, 83}},
      {"F1", SDLK_F1, KMOD_NONE, {0, 59}},
      {"F5", SDLK_F5, KMOD_NONE, {0, 63}},
      {"F10", SDLK_F10, KMOD_NONE, {0, 68}},
      {"F11", SDLK_F11, KMOD_NONE, {0, 133}},
      {"F12", SDLK_F12, KMOD_NONE, {0, 134}},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, {0, 72}},
      {"keypad . without Num Lock", SDLK_KP_PERIOD, KMOD_NONE, {0, 83}},
      {"keypad 8 with Num Lock (comes as text)", SDLK_KP_8, KMOD_NUM, {}},
      {"letter (comes as text)", SDLK_a, KMOD_NONE, {}},
      {"Shift+5 (comes as text)", SDLK_5, KMOD_LSHIFT, {}},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, {1}},
      {"Ctrl+Z", SDLK_z, KMOD_RCTRL, {26}},
      {"Ctrl+C", SDLK_c, KMOD_LCTRL, {}, true},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {"Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, {}},
      {"Alt alone", SDLK_LALT, KMOD_LALT, {}},
      {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, {}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyResult r = window_key_codes(c.sym, c.mod);
    EXPECT_EQ(r.codes, c.codes);
    EXPECT_EQ(r.interrupt, c.interrupt);
  }
}

TEST(WindowKeys, TextGivesItsBytes) {
  EXPECT_EQ(text_codes("%"), Codes{'%'});
  EXPECT_EQ(text_codes("A"), Codes{'A'});
  EXPECT_EQ(text_codes(" "), Codes{' '});
  // The codes must be 195 and 169; where char is signed, converting it straight to int would give
  // -61 and -87. The parentheses keep the comma inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(text_codes("\xc3\xa9"), (Codes{0xc3, 0xa9})) << "bytes, not negative chars";
}

struct TerminalCase {
  const char* name;
  const char* bytes;
  Codes codes;
  bool interrupt = false;
};

// One read may hold several keys, whose codes follow each other in order. Ctrl+C ends the read:
// "a\x03z" keeps the a and drops the z. A sequence that is unknown or cut off comes out byte by
// byte, so no input is lost.
TEST(TerminalKeys, MapsBytesAndSequences) {
  const TerminalCase cases[] = {
      {"letter", "a", {'a'}},
      {"several keys in one read", "ab%", {'a', 'b', '%'}},
      {"newline", "\n", {13}},
      {"carriage return", "\r", {13}},
      {"DEL as Backspace", "\x7f", {8}},
      {"Backspace", "\b", {8}},
      {"Tab", "\t", {9}},
      {"lone Escape", "\x1b", {27}},
      {"Escape then letter (Alt+x)", "\x1bx", {27, 'x'}},
      {"Up", "\x1b[A", {0, 72}},
      {"Down", "\x1b[B", {0, 80}},
      {"Right", "\x1b[C", {0, 77}},
      {"Left", "\x1b[D", {0, 75}},
      {"Up, application mode", "\x1bOA", {0, 72}},
      {"Ctrl+Up", "\x1b[1;5A", {0, 72}},
      {"Home", "\x1b[H", {0, 71}},
      {"End", "\x1b[F", {0, 79}},
      {"Home, VT form", "\x1b[1~", {0, 71}},
      {"Insert", "\x1b[2~", {0, 82}},
      {"Delete", "\x1b[3~", {0, 83}},
      {"End, VT form", "\x1b[4~", {0, 79}},
      {"Page Up", "\x1b[5~", {0, 73}},
      {"Page Down", "\x1b[6~", {0, 81}},
      {"F1, xterm", "\x1bOP", {0, 59}},
      {"F4, xterm", "\x1bOS", {0, 62}},
      {"F1, Linux console", "\x1b[[A", {0, 59}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F10", "\x1b[21~", {0, 68}},
      {"F11", "\x1b[23~", {0, 133}},
      {"F12", "\x1b[24~", {0, 134}},
      {"two arrows in one read", "\x1b[A\x1b[B", {0, 72, 0, 80}},
      {"unknown sequence passes as it is", "\x1b[99~", {27, '[', '9', '9', '~'}},
      {"cut-off sequence passes as it is", "\x1b[", {27, '['}},
      {"high byte", "\xe9", {0xe9}},
      {"Ctrl+C", "a\x03z", {'a'}, true},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyResult r = terminal_codes(c.bytes);
    EXPECT_EQ(r.codes, c.codes);
    EXPECT_EQ(r.interrupt, c.interrupt);
  }
}

}  // namespace
}  // namespace graphics
