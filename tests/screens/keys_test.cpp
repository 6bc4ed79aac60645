#include "graphics/screens/keys.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace graphics {
namespace {

using Codes = std::vector<int>;

struct WindowCase {
  const char* name;
  int sym;
  int mod;
  Codes codes;
  bool interrupt = false;
  int scancode = SDL_SCANCODE_UNKNOWN;  // where it matters: Ctrl chords
};

// SDL's key symbols for characters are their Unicode values.
constexpr int kCyrillicEs = 0x441;  // с, on the C key of a Russian layout
constexpr int kCyrillicEf = 0x444;  // ф, on the A key
constexpr int kGreekPsi = 0x3c8;    // ψ, on the C key of a Greek layout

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
      {"Ctrl+Shift+C", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, {}, true},
      {"Ctrl+C, Russian layout", kCyrillicEs, KMOD_LCTRL, {}, true, SDL_SCANCODE_C},
      {"Ctrl+C, Greek layout", kGreekPsi, KMOD_RCTRL, {}, true, SDL_SCANCODE_C},
      {"Ctrl+A, Russian layout", kCyrillicEf, KMOD_LCTRL, {1}, false, SDL_SCANCODE_A},
      {"Ctrl+A, AZERTY (A where QWERTY has Q)", SDLK_a, KMOD_LCTRL, {1}, false, SDL_SCANCODE_Q},
      {"Ctrl+comma, AZERTY (where QWERTY has M): no chord",
       SDLK_COMMA,
       KMOD_LCTRL,
       {},
       false,
       SDL_SCANCODE_M},
      {"Cyrillic letter without Ctrl (comes as text)",
       kCyrillicEs,
       KMOD_NONE,
       {},
       false,
       SDL_SCANCODE_C},
      {"e acute (comes as text)", 0xe9, KMOD_NONE, {}, false, SDL_SCANCODE_2},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {"Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, {}},
      {"Alt alone", SDLK_LALT, KMOD_LALT, {}},
      {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, {}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyResult r = window_key_codes(c.sym, c.scancode, c.mod);
    EXPECT_EQ(r.codes, c.codes);
    EXPECT_EQ(r.interrupt, c.interrupt);
  }
}

TEST(WindowKeys, TextGivesOneCodePerCharacter) {
  struct Case {
    const char* name;
    const char* utf8;
    Codes codes;
  };
  const Case cases[] = {
      {"percent", "%", {'%'}},
      {"letter", "A", {'A'}},
      {"space", " ", {' '}},
      {"e acute: its Latin-1 code", "\xc3\xa9", {0xe9}},
      {"y diaeresis, the last of Latin-1", "\xc3\xbf", {0xff}},
      {"no-break space", "\xc2\xa0", {0xa0}},
      {"Cyrillic ef: no Latin-1 code", "\xd1\x84", {kOtherKey}},
      {"euro sign", "\xe2\x82\xac", {kOtherKey}},
      {"outside the BMP", "\xf0\x9f\x98\x80", {kOtherKey}},
      {"two characters from an input method", "\xc3\xa9\xd1\x84", {0xe9, kOtherKey}},
      {"a stray byte passes as it is", "\xff", {0xff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_codes(c.utf8), c.codes);
  }
}

struct TerminalCase {
  const char* name;
  const char* bytes;
  Codes codes;
  bool interrupt = false;
  bool more_follows = false;  // the read filled its buffer
  std::size_t incomplete = 0;
};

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
      {"Latin-1 terminal's e acute", "\xe9", {0xe9}},
      {"Latin-1 e acute before a letter", "\xe9t", {0xe9, 't'}},
      {"UTF-8 e acute is one key", "\xc3\xa9", {0xe9}},
      {"UTF-8 Cyrillic ef is one key", "\xd1\x84", {kOtherKey}},
      {"UTF-8 euro sign is one key", "\xe2\x82\xac", {kOtherKey}},
      {"UTF-8 among other keys", "a\xc3\xa9\x1b[Ab", {'a', 0xe9, 0, 72, 'b'}},
      {"Alt+e acute", "\x1b\xc3\xa9", {27, 0xe9}},
      {"overlong form is not UTF-8", "\xc0\xaf", {0xc0, 0xaf}},
      {"surrogate is not UTF-8", "\xed\xa0\x80", {0xed, 0xa0, 0x80}},
      {"sequence cut off, nothing follows: bytes as they are", "a\xc3", {'a', 0xc3}},
      {"sequence cut off by a full buffer: left for the next read",
       "a\xe2\x82",
       {'a'},
       false,
       true,
       2},
      {"full buffer ending in whole keys", "a\xc3\xa9", {'a', 0xe9}, false, true, 0},
      {"Ctrl+C", "a\x03z", {'a'}, true},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyResult r = terminal_codes(c.bytes, c.more_follows);
    EXPECT_EQ(r.codes, c.codes);
    EXPECT_EQ(r.interrupt, c.interrupt);
    EXPECT_EQ(r.incomplete, c.incomplete);
  }
}

}  // namespace
}  // namespace graphics
