// Key codes as getch delivers them, worked out from what the window and the
// terminal report. Pure functions, so the tables can be checked without a
// display. One key press gives one code: a printable key its Latin-1
// character, or kOtherKey when it has none (ф, €); Enter 13, Escape 27,
// Backspace 8, Tab 9; Ctrl+letter its control code (1..26). Only the
// extended keys (arrows, Home, End, Page Up/Down, Insert, Delete, F1..F12)
// give two codes, 0 then the PC scan code, as they always have.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace graphics {

// PC scan codes of the extended keys.
enum ScanCode : int {
  kScanF1 = 59,  // F1..F10 are 59..68
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

// The one code of a printable key that has no Latin-1 character. Beyond
// every character code, so that it is told from all of them.
constexpr int kOtherKey = 256;

struct KeyResult {
  std::vector<int> codes;  // in delivery order; empty: the key gives nothing
  bool interrupt = false;  // Ctrl+C: end the program as SIGINT does
  // terminal_codes only: bytes at the end that begin a UTF-8 sequence the
  // read cut off. They are not in codes; pass them again in front of what
  // is read next.
  std::size_t incomplete = 0;
};

// A key press in the window: sym is the SDL_Keycode, scancode the
// SDL_Scancode (the key's place on the keyboard), mod the SDL_Keymod.
// Printable characters without Ctrl give nothing here; they arrive as text
// (text_codes), which gets Shift and the keyboard layout right. Ctrl+letter
// goes by the letter the layout puts on the key, as a terminal does; where
// the layout puts no Latin letter there (Cyrillic, Greek, ...) it goes by
// the key's place, so Ctrl+C interrupts in every layout. When this gives
// codes, the text event that comes with the same press is not a key of its
// own (see window.cpp).
KeyResult window_key_codes(int sym, int scancode, int mod);

// Text the window reports for a key (UTF-8): one code per character.
std::vector<int> text_codes(std::string_view utf8);

// Bytes read from a terminal in non-canonical mode. Recognises the usual
// escape sequences of xterm and the Linux console for the extended keys;
// '\r' and '\n' give 13, DEL (what Backspace sends) gives 8; a UTF-8
// sequence gives one code, as a character of the window does; other bytes
// (a Latin-1 terminal's characters among them) are passed as they are. An
// escape sequence cut off at the end of the input counts as the bytes it
// has (a lone ESC is the Escape key). A terminal sends a character's bytes
// in one go, so a UTF-8 sequence cut off at the end is only continued when
// the read filled its buffer (more_follows): it is then left over
// (KeyResult::incomplete); otherwise its bytes pass as they are.
KeyResult terminal_codes(std::string_view bytes, bool more_follows = false);

}  // namespace graphics
