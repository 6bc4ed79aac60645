#include "graphics/input/keys.h"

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
      // What the window types for these is a control character, which
      // SDL drops: the press gives the terminal's code.
      {"Ctrl+[: Escape", SDLK_LEFTBRACKET, KMOD_LCTRL, {27}},
      {"Ctrl+backslash", SDLK_BACKSLASH, KMOD_LCTRL, {28}},
      {"Ctrl+]", SDLK_RIGHTBRACKET, KMOD_RCTRL, {29}},
      {"Ctrl+Space: NUL", SDLK_SPACE, KMOD_LCTRL, {0}},
      {"Ctrl+2: NUL", SDLK_2, KMOD_LCTRL, {0}},
      {"Ctrl+3: Escape", SDLK_3, KMOD_LCTRL, {27}},
      {"Ctrl+6", SDLK_6, KMOD_LCTRL | KMOD_LSHIFT, {30}},
      {"Ctrl+7", SDLK_7, KMOD_LCTRL, {31}},
      {"Ctrl+8: DEL, which is Backspace", SDLK_8, KMOD_LCTRL, {8}},
      {"Ctrl+slash", SDLK_SLASH, KMOD_LCTRL, {31}},
      {"Ctrl+underscore, AZERTY's 8 key", SDLK_UNDERSCORE, KMOD_LCTRL, {31}, false, SDL_SCANCODE_8},
      {"Ctrl+1 (comes as text)", SDLK_1, KMOD_LCTRL, {}},
      {"Ctrl+minus (comes as text)", SDLK_MINUS, KMOD_LCTRL, {}},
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
  std::string bytes;
  Codes codes;
  bool interrupt = false;
};

// The codes of bytes as read in one piece, and the same bytes read one at
// a time: the tokenizer keeps a cut-off sequence across reads, so both
// give the same keys.
KeyResult bytewise_codes(std::string_view bytes) {
  InputTokenizer t;
  std::vector<InputEvent> events;
  for (char b : bytes) t.feed(std::string_view(&b, 1), events);
  t.flush(events);
  KeyResult keys;
  for (const InputEvent& e : events) {
    event_codes(e, keys);
    if (keys.interrupt) break;
  }
  return keys;
}

TEST(TerminalKeys, MapsBytesAndSequencesInAnyCuts) {
  const TerminalCase cases[] = {
      {"letter", "a", {'a'}},
      {"several keys in one read", "ab%", {'a', 'b', '%'}},
      {"newline", "\n", {13}},
      {"carriage return", "\r", {13}},
      {"DEL as Backspace", "\x7f", {8}},
      {"Backspace", "\b", {8}},
      {"Tab", "\t", {9}},
      {"lone Escape", "\x1b", {27}},
      {"Escape twice", "\x1b\x1b", {27, 27}},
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
      {"unknown sequence is no key", "\x1b[99~", {}},
      {"unknown sequence among keys", "a\x1b[99~b", {'a', 'b'}},
      {"Alt+[ (a cut-off introducer)", "\x1b[", {27, '['}},
      {"a sequence begun and never ended", "\x1b[12;", {}},
      {"late attributes reply", "\x1b[?62;4c", {}},
      {"late attributes reply between keys", "x\x1b[?62;4cy", {'x', 'y'}},
      {"late kitty reply", "\x1b_Gi=31;OK\x1b\\", {}},
      {"late area and sixel replies", "\x1b[4;768;1024t\x1b[?2;0;1000;1000S", {}},
      {"Shift+F3", "\x1b[1;2R", {0, 61}},
      {"late cursor report", "\x1b[24;80R", {}},
      {"late cursor report between keys", "x\x1b[40;120Ry", {'x', 'y'}},
      {"a reply cut by a key's byte", "\x1b[?62\x03", {}, true},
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
      {"sequence cut off by an ASCII key", "\xe2\x82z", {0xe2, 0x82, 'z'}},
      {"Ctrl+C", "a\x03z", {'a'}, true},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyResult whole = terminal_codes(c.bytes);
    EXPECT_EQ(whole.codes, c.codes);
    EXPECT_EQ(whole.interrupt, c.interrupt);
    const KeyResult bytewise = bytewise_codes(c.bytes);
    EXPECT_EQ(bytewise.codes, c.codes) << "a byte at a time";
    EXPECT_EQ(bytewise.interrupt, c.interrupt) << "a byte at a time";
  }
}

// Events written out: c:X for a character (its code), csi:BODY:F, ss3:F,
// apc:BODY, dcs:BODY, osc:BODY.
std::string describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case InputEvent::Kind::kCharacter:
        out += "c:" + std::to_string(e.character);
        break;
      case InputEvent::Kind::kCsi:
        out += "csi:" + e.body + ':' + e.final;
        break;
      case InputEvent::Kind::kSs3:
        out += std::string("ss3:") + e.final;
        break;
      case InputEvent::Kind::kApc:
        out += "apc:" + e.body;
        break;
      case InputEvent::Kind::kDcs:
        out += "dcs:" + e.body;
        break;
      case InputEvent::Kind::kOsc:
        out += "osc:" + e.body;
        break;
    }
  }
  return out;
}

TEST(Tokenizer, BytesToEventsWholeAndAByteAtATime) {
  const struct {
    const char* name;
    std::string bytes;
    const char* events;
  } cases[] = {
      {"characters", "a\r\x7f", "c:97 c:13 c:127"},
      {"UTF-8 character", "\xd1\x84", "c:1092"},
      {"CSI with parameters", "\x1b[1;5A", "csi:1;5:A"},
      {"attributes reply", "\x1b[?62;4c", "csi:?62;4:c"},
      {"late attributes reply after a key", "q\x1b[?62;4c", "c:113 csi:?62;4:c"},
      {"SS3", "\x1bOP", "ss3:P"},
      {"Linux console F1", "\x1b[[A", "csi:[:A"},
      {"APC", "\x1b_Gi=31;OK\x1b\\", "apc:Gi=31;OK"},
      {"DCS", "\x1bP1$r0m\x1b\\", "dcs:1$r0m"},
      {"OSC ended by BEL", "\x1b]11;rgb:0/0/0\x07", "osc:11;rgb:0/0/0"},
      {"a string broken by ESC: dropped, the ESC begins anew", "\x1b_Gab\x1b[A", "csi::A"},
      {"a CSI broken by a control: dropped, the control counts", "\x1b[12\r", "c:13"},
      {"lone ESC flushed", "\x1b", "c:27"},
      {"ESC and introducer flushed", "\x1bO", "c:27 c:79"},
      {"SS3 broken by a control", "\x1bO\r", "c:27 c:79 c:13"},
      {"a string too long is dropped whole",
       "\x1b_" + std::string(InputTokenizer::kLongest + 10, 'x') + "\x1b\\z", "c:122"},
      {"a CSI too long is dropped whole",
       "\x1b[" + std::string(InputTokenizer::kLongest + 10, '1') + "~z", "c:122"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(tokenize(c.bytes)), c.events);
    InputTokenizer t;
    std::vector<InputEvent> events;
    for (char b : c.bytes) t.feed(std::string_view(&b, 1), events);
    t.flush(events);
    EXPECT_EQ(describe(events), c.events) << "a byte at a time";
  }
}

TEST(Tokenizer, PatienceOnlyWhileASequenceIsOpen) {
  InputTokenizer t;
  std::vector<InputEvent> events;
  EXPECT_EQ(t.patience_ms(), -1);
  t.feed("\x1b", events);
  const int after_escape = t.patience_ms();
  EXPECT_GT(after_escape, 0);
  t.feed("[?62", events);
  EXPECT_GT(t.patience_ms(), after_escape) << "a reply split by the link waits longer";
  t.feed(";4c", events);
  EXPECT_EQ(t.patience_ms(), -1);
  EXPECT_EQ(describe(events), "csi:?62;4:c");
}

// A sequence begun while the terminal is asked is a reply: whole in time
// it is an event, otherwise it is thrown away, however it is cut and
// whatever it holds; only bytes no reply can hold are keys. `patience`:
// how many times the wait gave up on the cut-off sequence before the rest
// came (1: past the sequence patience; 2: past the reply's too).
TEST(Tokenizer, AReplyBegunWhileAskedIsNeverKeys) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string asked, later;  // what came while asked, and after
    int patience;
    const char* events;
  } cases[] = {
      {"whole in time", "\x1b[?62;4c", "", 0, "csi:?62;4:c"},
      {"NUL inside the CSI", "\x1b[?62;\0"s + "4c", "", 0, ""},
      {"0xFF inside the CSI", "\x1b[?62;\xff"s + "4c", "", 0, ""},
      {"a control inside the CSI", "\x1b[?62;\r4c", "", 0, ""},
      {"ESC in time, the rest soon after", "\x1b", "[?62;4c", 0, ""},
      {"ESC in time, the rest after the patience", "\x1b", "[?62;4c", 1, ""},
      {"4c after the patience", "\x1b[?62;", "4c", 1, ""},
      {"NUL in the rest, within the patience", "\x1b[?62;", "\0"s + "4c", 0, ""},
      {"kitty's cut after the patience", "\x1b_Gi=31;O", "K\x1b\\", 1, ""},
      {"a key after ESC", "\x1b", "x", 1, "c:120"},
      {"Enter after the patience", "\x1b[?62;", "\r", 1, "c:13"},
      {"Space after the patience", "\x1b[?62;", " ", 1, "c:32"},
      {"Space in a string after the patience", "\x1b_Gi=31;O", " ", 1, "c:32"},
      {"Escape after the patience begins anew", "\x1b[?62;", "\x1b[A", 1, "csi::A"},
      {"past the reply's patience, keys again", "\x1b[?62;", "4c", 2, "c:52 c:99"},
      {"ESC O is no reply", "\x1b", "OP", 0, "c:79 c:80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool bytewise : {false, true}) {
      SCOPED_TRACE(bytewise ? "a byte at a time" : "whole");
      InputTokenizer t;
      std::vector<InputEvent> events;
      const auto feed = [&](const std::string& bytes) {
        if (!bytewise) {
          t.feed(bytes, events);
          return;
        }
        for (char b : bytes) t.feed(std::string_view(&b, 1), events);
      };
      t.expect_replies(true);
      feed(c.asked);
      t.expect_replies(false);
      for (int k = 0; k < c.patience; ++k) {
        EXPECT_GT(t.patience_ms(), 0) << "nothing open to wait for";
        t.flush(events);
      }
      feed(c.later);
      EXPECT_EQ(describe(events), c.events);
    }
  }
}

}  // namespace
}  // namespace graphics
