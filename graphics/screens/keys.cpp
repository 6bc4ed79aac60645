#include "graphics/screens/keys.h"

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

// A character's one code.
int character_code(char32_t c) { return c < 256 ? static_cast<int>(c) : kOtherKey; }

struct Decoded {
  std::size_t length;  // 0: not a UTF-8 sequence (an invalid byte); the
                       // whole rest of s: cut off, see complete
  char32_t character;
  bool complete;
};

// The UTF-8 sequence at the start of s (s not empty). Overlong forms,
// surrogates and values past U+10FFFF are not sequences.
Decoded utf8_at(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead, true};
  std::size_t length = 0;
  char32_t c = 0;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    c = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    c = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return {0, 0, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {s.size(), 0, false};
    const unsigned char b = byte(i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf)) return {0, 0, false};
    c = (c << 6) | (b & 0x3f);
  }
  return {length, c, true};
}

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
  }
  // Printable keys come as text; modifiers and the rest give nothing.
  return {};
}

std::vector<int> text_codes(std::string_view utf8) {
  std::vector<int> codes;
  while (!utf8.empty()) {
    const Decoded d = utf8_at(utf8);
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

std::optional<int> letter_scan(char final) { return look_up(kLetter, final); }

// Length of the escape sequence at the start of s (s[0] == ESC) and its
// scan code, or nullopt when it is not one we know (or is cut off).
std::optional<std::pair<std::size_t, int>> escape_sequence(std::string_view s) {
  if (s.size() < 3) return std::nullopt;
  if (s[1] == 'O') {
    if (auto scan = letter_scan(s[2])) return std::pair{std::size_t{3}, *scan};
    return std::nullopt;
  }
  if (s[1] != '[') return std::nullopt;
  if (s[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (s.size() >= 4 && s[3] >= 'A' && s[3] <= 'E') {
      return std::pair{std::size_t{4}, kScanF1 + (s[3] - 'A')};
    }
    return std::nullopt;
  }
  std::size_t i = 2;
  int first = -1;
  int number = 0;
  bool in_first = true;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    if (s[i] == ';') {
      if (in_first) first = number;
      in_first = false;
    } else if (in_first && number < 1000) {
      number = number * 10 + (s[i] - '0');
    }
    ++i;
  }
  if (i >= s.size()) return std::nullopt;
  if (in_first) first = i > 2 ? number : -1;
  char final = s[i];
  std::optional<int> scan = final == '~' ? look_up(kTilde, first) : letter_scan(final);
  if (!scan) return std::nullopt;
  return std::pair{i + 1, *scan};
}

}  // namespace

KeyResult terminal_codes(std::string_view bytes, bool more_follows) {
  KeyResult out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == kEscape) {
      if (auto seq = escape_sequence(bytes.substr(i))) {
        out.codes.push_back(0);
        out.codes.push_back(seq->second);
        i += seq->first;
        continue;
      }
      out.codes.push_back(kEscape);
    } else if (c == '\r' || c == '\n') {
      out.codes.push_back(kEnter);
    } else if (c == 0x7f) {
      out.codes.push_back(kBackspace);
    } else if (c == kCtrlC) {
      // Only reaches us when the terminal does not turn it into SIGINT.
      out.interrupt = true;
      return out;
    } else if (c >= 0x80) {
      const Decoded d = utf8_at(bytes.substr(i));
      if (d.complete) {
        out.codes.push_back(character_code(d.character));
        i += d.length;
        continue;
      }
      if (d.length != 0 && more_follows) {
        out.incomplete = d.length;
        return out;
      }
      out.codes.push_back(c);
    } else {
      out.codes.push_back(c);
    }
    ++i;
  }
  return out;
}

}  // namespace graphics
