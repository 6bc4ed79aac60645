#include "graphics/present/keys.h"

#include <SDL_keycode.h>

#include <optional>

namespace graphics {
namespace {

constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kCtrlC = 3;

KeyResult extended(int scan) { return KeyResult{{0, scan}, false}; }
KeyResult single(int code) { return KeyResult{{code}, false}; }

// The keypad's second meaning when Num Lock is off; with it on, the digit
// arrives as text.
std::optional<int> keypad_scan(int sym) {
  switch (sym) {
    case SDLK_KP_7: return kScanHome;
    case SDLK_KP_8: return kScanUp;
    case SDLK_KP_9: return kScanPageUp;
    case SDLK_KP_4: return kScanLeft;
    case SDLK_KP_6: return kScanRight;
    case SDLK_KP_1: return kScanEnd;
    case SDLK_KP_2: return kScanDown;
    case SDLK_KP_3: return kScanPageDown;
    case SDLK_KP_0: return kScanInsert;
    case SDLK_KP_PERIOD: return kScanDelete;
    default: return std::nullopt;
  }
}

}  // namespace

KeyResult window_key_codes(int sym, int mod) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return single(kEnter);
    case SDLK_ESCAPE: return single(kEscape);
    case SDLK_BACKSPACE: return single(kBackspace);
    case SDLK_TAB: return single(kTab);
    case SDLK_UP: return extended(kScanUp);
    case SDLK_DOWN: return extended(kScanDown);
    case SDLK_LEFT: return extended(kScanLeft);
    case SDLK_RIGHT: return extended(kScanRight);
    case SDLK_HOME: return extended(kScanHome);
    case SDLK_END: return extended(kScanEnd);
    case SDLK_PAGEUP: return extended(kScanPageUp);
    case SDLK_PAGEDOWN: return extended(kScanPageDown);
    case SDLK_INSERT: return extended(kScanInsert);
    case SDLK_DELETE: return extended(kScanDelete);
    case SDLK_F11: return extended(kScanF11);
    case SDLK_F12: return extended(kScanF12);
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return extended(kScanF1 + (sym - SDLK_F1));
  if ((mod & KMOD_NUM) == 0) {
    if (auto scan = keypad_scan(sym)) return extended(*scan);
  }
  if ((mod & KMOD_CTRL) != 0 && sym >= 'a' && sym <= 'z') {
    if (sym == 'c') return KeyResult{{}, true};
    return single(sym - 'a' + 1);
  }
  // Printable keys come as text; modifiers and the rest give nothing.
  return {};
}

std::vector<int> text_codes(std::string_view utf8) {
  std::vector<int> codes;
  for (unsigned char c : utf8) codes.push_back(c);
  return codes;
}

namespace {

// CSI sequences ending in '~': the first parameter names the key.
std::optional<int> tilde_scan(int number) {
  switch (number) {
    case 1: case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 11: case 12: case 13: case 14: case 15: return kScanF1 + (number - 11);
    case 17: case 18: case 19: case 20: case 21: return kScanF1 + 5 + (number - 17);
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return std::nullopt;
  }
}

// Final letters shared by CSI and SS3 forms (ESC [ A, ESC O A, ...).
std::optional<int> letter_scan(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': case 'Q': case 'R': case 'S': return kScanF1 + (final - 'P');
    default: return std::nullopt;
  }
}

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
  std::optional<int> scan = final == '~' ? tilde_scan(first) : letter_scan(final);
  if (!scan) return std::nullopt;
  return std::pair{i + 1, *scan};
}

}  // namespace

KeyResult terminal_codes(std::string_view bytes) {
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
    } else {
      out.codes.push_back(c);
    }
    ++i;
  }
  return out;
}

}  // namespace graphics
