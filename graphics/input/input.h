// The input every screen waits on, below the screens: the tokenizer of
// what a terminal sends (tokens.h), key codes (keys.h), the tty's input
// mode and write loop (tty.h), the signal table and its self-pipe
// (signals.h) and the one key wait (keywait.h), which knows a screen only
// as a WaitSource, and this header: how a wait ends. Besides the core,
// only SDL2's key code headers (keys.cpp names the window's keys); never a
// screen.
// May use: graphics graphics/text
#pragma once

namespace graphics {

// How a key wait ended.
enum class WaitEnd {
  kKey,        // value: the key code
  kClosed,     // the user closed the screen: no key comes any more
  kSignal,     // value: the ending signal caught (SIGINT, SIGTERM, ...)
  kInterrupt,  // Ctrl+C read as a key (in the window, or a terminal without signals)
  kLost,       // the screen has gone away (the display, the terminal)
};

struct WaitResult {
  WaitEnd end = WaitEnd::kKey;
  int value = 0;
};

}  // namespace graphics
