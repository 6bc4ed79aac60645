#include "graphics/input/keys.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <optional>
#include <span>

namespace graphics {
namespace {

constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kCtrlC = 3;

struct Pair {
  int from;
  int to;
};

std::optional<int> look_up(std::span<const Pair> table, int from) {
  for (const Pair& p : table) {
    if (p.from == from) return p.to;
  }
  return std::nullopt;
}

// Keys that give one code of their own.
constexpr Pair kSingle[] = {
    {SDLK_RETURN, kEnter},  {SDLK_RETURN2, kEnter},       {SDLK_KP_ENTER, kEnter},
    {SDLK_ESCAPE, kEscape}, {SDLK_BACKSPACE, kBackspace}, {SDLK_TAB, kTab},
};

// Extended keys: 0, then the scan code.
constexpr Pair kExtended[] = {
    {SDLK_UP, kScanUp},         {SDLK_DOWN, kScanDown},
    {SDLK_LEFT, kScanLeft},     {SDLK_RIGHT, kScanRight},
    {SDLK_HOME, kScanHome},     {SDLK_END, kScanEnd},
    {SDLK_PAGEUP, kScanPageUp}, {SDLK_PAGEDOWN, kScanPageDown},
    {SDLK_INSERT, kScanInsert}, {SDLK_DELETE, kScanDelete},
    {SDLK_F1, kScanF1},         {SDLK_F2, kScanF1 + 1},
    {SDLK_F3, kScanF1 + 2},     {SDLK_F4, kScanF1 + 3},
    {SDLK_F5, kScanF1 + 4},     {SDLK_F6, kScanF1 + 5},
    {SDLK_F7, kScanF1 + 6},     {SDLK_F8, kScanF1 + 7},
    {SDLK_F9, kScanF1 + 8},     {SDLK_F10, kScanF1 + 9},
    {SDLK_F11, kScanF11},       {SDLK_F12, kScanF12},
};

// The keypad's second meaning when Num Lock is off; with it on, the digit
// arrives as text.
constexpr Pair kKeypad[] = {
    {SDLK_KP_7, kScanHome},        {SDLK_KP_8, kScanUp},       {SDLK_KP_9, kScanPageUp},
    {SDLK_KP_4, kScanLeft},        {SDLK_KP_6, kScanRight},    {SDLK_KP_1, kScanEnd},
    {SDLK_KP_2, kScanDown},        {SDLK_KP_3, kScanPageDown}, {SDLK_KP_0, kScanInsert},
    {SDLK_KP_PERIOD, kScanDelete},
};

KeyResult extended(int scan) { return KeyResult{{0, scan}, false}; }

// The letter (0 for a .. 25 for z) that Ctrl chords with, or -1. A Latin
// layout's own letter wins, so that Ctrl+C is the key marked C on AZERTY or
// Dvorak too; a key whose symbol is not ASCII (a Cyrillic or Greek layout)
// chords as the Latin letter at its place, as shortcuts do in any desktop
// program. A symbol that is ASCII but no letter (AZERTY's comma where
// QWERTY has M) is no chord.
int chord_letter(int sym, int scancode) {
  if (sym >= 'a' && sym <= 'z') return sym - 'a';
  if (sym >= 0x80 && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return scancode - SDL_SCANCODE_A;
  }
  return -1;
}

// The control code that Ctrl gives with a key whose symbol is ASCII but
// no letter, where a terminal sends one (Ctrl+[ is Escape, Ctrl+Space NUL,
// Ctrl+2 to Ctrl+8 as xterm has them), or -1. The window's own text for
// such a chord is that control character, which SDL drops, so without
// this the press would give no key at all. Ctrl+8's DEL is Backspace, as
// it is from the terminal.
int control_code(int sym) {
  if (sym == ' ' || sym == '2') return 0;
  if (sym >= '3' && sym <= '7') return kEscape + (sym - '3');
  if (sym == '8') return kBackspace;
  if (sym == '/') return '_' & 0x1f;
  const bool punctuation = sym == '@' || (sym >= '[' && sym <= '`') || (sym >= '{' && sym <= '~');
  return punctuation ? sym & 0x1f : -1;
}

// A character's one code.
int character_code(char32_t c) { return c < 256 ? static_cast<int>(c) : kOtherKey; }

}  // namespace

KeyResult window_key_codes(int sym, int scancode, int mod) {
  if (auto code = look_up(kSingle, sym)) return KeyResult{{*code}, false};
  if (auto scan = look_up(kExtended, sym)) return extended(*scan);
  if ((mod & KMOD_NUM) == 0) {
    if (auto scan = look_up(kKeypad, sym)) return extended(*scan);
  }
  if ((mod & KMOD_CTRL) != 0) {
    const int letter = chord_letter(sym, scancode);
    if (letter == 'c' - 'a') return KeyResult{{}, true};
    if (letter >= 0) return KeyResult{{letter + 1}, false};
    if (const int code = control_code(sym); code >= 0) return KeyResult{{code}, false};
  }
  // Printable keys come as text; modifiers and the rest give nothing.
  return {};
}

std::vector<int> text_codes(std::string_view utf8) {
  std::vector<int> codes;
  while (!utf8.empty()) {
    const Utf8Sequence d = utf8_at(utf8);
    if (d.complete) {
      codes.push_back(character_code(d.character));
      utf8.remove_prefix(d.length);
    } else {  // not UTF-8 after all: the byte as it is
      codes.push_back(static_cast<unsigned char>(utf8.front()));
      utf8.remove_prefix(1);
    }
  }
  return codes;
}

namespace {

// CSI sequences ending in '~' (ESC [ n ~): n names the key.
constexpr Pair kTilde[] = {
    {1, kScanHome},    {7, kScanHome},    {2, kScanInsert},   {3, kScanDelete},  {4, kScanEnd},
    {8, kScanEnd},     {5, kScanPageUp},  {6, kScanPageDown}, {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2}, {14, kScanF1 + 3}, {15, kScanF1 + 4},  {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7}, {20, kScanF1 + 8}, {21, kScanF1 + 9},  {23, kScanF11},    {24, kScanF12},
};

// Final letters shared by the CSI and SS3 forms (ESC [ A, ESC O A, ...).
constexpr Pair kLetter[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight},  {'D', kScanLeft},   {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF1 + 1}, {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

// The scan code of a CSI key: ESC [ n ~ or ESC [ letter, either with
// modifiers after a ';' (ESC [ 1 ; 5 A is Ctrl+Up); the Linux console's
// ESC [ [ A..E.
std::optional<int> csi_scan(std::string_view body, char final) {
  if (body == "[") {
    if (final >= 'A' && final <= 'E') return kScanF1 + (final - 'A');
    return std::nullopt;
  }
  int first = -1;
  int number = 0;
  bool in_first = true;
  for (char c : body) {
    if (c == ';') {
      if (in_first) first = number;
      in_first = false;
    } else if (c >= '0' && c <= '9') {
      if (in_first && number < 1000) number = number * 10 + (c - '0');
    } else {
      return std::nullopt;  // private parameters ('?', '>'...) and intermediates: replies
    }
  }
  if (in_first) first = body.empty() ? -1 : number;
  if (final == '~') return look_up(kTilde, first);
  // A lettered key's modifiers follow a 1 (ESC [ 1 ; 2 R is Shift+F3); a
  // row before the column is a cursor report (ESC [ 24 ; 80 R), no key.
  if (!in_first && first > 1) return std::nullopt;
  return look_up(kLetter, final);
}

}  // namespace

void event_codes(const InputEvent& event, KeyResult& keys) {
  using Kind = InputEvent::Kind;
  std::optional<int> scan;
  switch (event.kind) {
    case Kind::kCharacter: {
      const char32_t c = event.character;
      if (c == '\r' || c == '\n') {
        keys.codes.push_back(kEnter);
      } else if (c == 0x7f) {
        keys.codes.push_back(kBackspace);
      } else if (c == kCtrlC) {
        keys.interrupt = true;
      } else {
        keys.codes.push_back(character_code(c));
      }
      return;
    }
    case Kind::kCsi:
      scan = csi_scan(event.body, event.final);
      break;
    case Kind::kSs3:
      scan = look_up(kLetter, event.final);
      break;
    default:
      return;
  }
  if (scan) {
    keys.codes.push_back(0);
    keys.codes.push_back(*scan);
  }
}

KeyResult terminal_codes(std::string_view bytes) {
  KeyResult out;
  for (const InputEvent& e : tokenize(bytes)) {
    event_codes(e, out);
    if (out.interrupt) break;
  }
  return out;
}

}  // namespace graphics
