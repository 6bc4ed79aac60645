// Key codes as getch delivers them, worked out from what the window and the
// terminal report. Pure functions, so the tables can be checked without a
// display. Codes: a printable key gives its character; Enter 13, Escape 27,
// Backspace 8, Tab 9; Ctrl+letter its control code (1..26); the extended
// keys (arrows, Home, End, Page Up/Down, Insert, Delete, F1..F12) give two
// codes, 0 then the PC scan code.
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

struct KeyResult {
  std::vector<int> codes;  // in delivery order; empty: the key gives nothing
  bool interrupt = false;  // Ctrl+C: end the program
};

// A key press in the window: sym is the SDL_Keycode, mod the SDL_Keymod.
// Printable characters without Ctrl give nothing here; they arrive as text
// (text_codes), which gets Shift and the keyboard layout right.
KeyResult window_key_codes(int sym, int mod);

// Text the window reports for a key (UTF-8): one code per byte.
std::vector<int> text_codes(std::string_view utf8);

// Bytes read from a terminal in non-canonical mode. Recognises the usual
// escape sequences of xterm and the Linux console for the extended keys;
// '\r' and '\n' give 13, DEL (what Backspace sends) gives 8; other bytes
// are passed as they are. A sequence cut off at the end of the input counts
// as the bytes it has (a lone ESC is the Escape key).
KeyResult terminal_codes(std::string_view bytes);

}  // namespace graphics
