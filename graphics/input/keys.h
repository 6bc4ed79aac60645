// Key codes as getch delivers them, worked out from what the window and the
// terminal report. Pure functions, so the tables can be checked without a
// display. One key press gives one code: a printable key its Latin-1
// character, or kOtherKey when it has none (ф, €); Enter 13, Escape 27,
// Backspace 8, Tab 9; Ctrl+letter its control code (1..26), and Ctrl with
// the other keys a terminal sends a control code for, that code (Ctrl+[ 27,
// Ctrl+Space 0). Only the
// extended keys (arrows, Home, End, Page Up/Down, Insert, Delete, F1..F12)
// give two codes, 0 then the PC scan code, as they always have.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "graphics/input/tokens.h"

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

// What one event read from a terminal (tokens.h) types, appended to
// keys. The usual sequences of xterm and the Linux console for the
// extended keys give their two codes; '\r' and '\n' give 13, DEL (what
// Backspace sends) 8; a character its code (kOtherKey beyond Latin-1, as in
// the window; a byte that is no UTF-8 passes as it is, a Latin-1
// terminal's character). Any other sequence is no key: the answers to our
// queries, whenever they come, and keys we do not know give nothing.
// Ctrl+C (when the terminal does not turn it into SIGINT) sets interrupt.
void event_codes(const InputEvent& event, KeyResult& keys);

// The keys of bytes read whole (tokenize, then event_codes), up to a Ctrl+C.
KeyResult terminal_codes(std::string_view bytes);

}  // namespace graphics
