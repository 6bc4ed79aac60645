// Where the framebuffer is shown and keys come from, behind one interface:
// a desktop window (SDL2), the terminal the program runs in (sixel, kitty
// graphics or character cells) and an off-screen stand-in for headless
// runs and tests. A screen never draws; it only presents frames.
//
// This folder holds the screens: this interface and the off-screen
// stand-in here, the window in window/ and the terminal screen in
// terminal/. Keys, the tty and the key wait are the input's, below
// (graphics/input/); a screen takes part in the wait as a WaitSource.
// May use: graphics graphics/input
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/displaylist.h"
#include "graphics/framebuffer.h"
#include "graphics/input/input.h"

namespace graphics {

class Screen {
 public:
  virtual ~Screen() = default;
  // Presents the frame now (off-screen: nothing to do).
  virtual void show(const Framebuffer& frame) = 0;
  // Presents the frame and blocks until one key code is available (see
  // getch in graphics.h for the codes), or the wait ends otherwise: the
  // window closed, an ending signal, Ctrl+C, the screen lost (keywait.h).
  // Off-screen: the key 13 at once. What follows is the caller's to do.
  virtual WaitResult wait_key(const Framebuffer& frame) = 0;
  // The shapes the frames are drawn from (kept by the canvas for as long
  // as the screen is open), for a screen that sets the texts itself:
  // character cells write them as terminal text. Others ignore them.
  virtual void use_shapes(const DisplayList* /*list*/) {}
  // Whether the screen covers the terminal's own text now (the terminal
  // screen's alternate screen): a message written to the terminal
  // meanwhile is wiped by the next frame and dropped when it is left.
  virtual bool covers_terminal() const { return false; }
  // The text of the window's title bar (UTF-8, no control characters),
  // also while it is hidden. Screens without one ignore it.
  virtual void set_title(const std::string& /*title*/) {}
};

std::unique_ptr<Screen> open_offscreen();

// Opens the "Chart maker" window hidden: it appears with the first frame
// (show or wait_key). Call it before asking anything, so that nothing
// typed is lost to a window that cannot open. On failure (no display named,
// nothing there, a display that does not answer within
// kDisplayAnswerLimit, a screen that cannot be painted) returns nullptr,
// and reason names the display or the variable that led nowhere.
std::unique_ptr<Screen> open_window(std::string& reason);

// How a terminal screen shows the frame: a row of the table of picture
// kinds (terminal/picture.h), such as sixel, kitty graphics or character
// cells.
struct TerminalPictureKind;

// The kinds' names, as --terminal=KIND takes them, in the table's order.
std::vector<std::string_view> terminal_picture_names();
// The kind of that name, or null.
const TerminalPictureKind* find_terminal_picture(std::string_view name);
std::string_view terminal_picture_name(const TerminalPictureKind& kind);

// The charts on the terminal, shown as `kind`, or, with null, as the kind
// the terminal answers for: standard input and output must both be one.
// It takes the alternate screen, hides the cursor and turns echo off until
// it is closed or the program ends through it (a signal, the terminal
// gone), which put all three back. On failure returns nullptr and says why.
std::unique_ptr<Screen> open_terminal(const TerminalPictureKind* kind, std::string& reason);

// Whether standard input and output are a terminal; when not, says why.
bool terminal_available(std::string& reason);

}  // namespace graphics
