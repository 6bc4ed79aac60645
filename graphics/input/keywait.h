// The one key wait of every screen. It owns the signal table (signals.h),
// the terminal input (tty.h) and the key queue; a screen adds only
// its own descriptor and a pump that turns the screen's events into the
// wait's results (keys, a close, the screen lost), plus its redraw. The
// wait blocks in one poll(), so a chart on the screen costs no CPU, and
// says how it ended; what the process does then is getch's to decide.
#pragma once

#include <deque>
#include <span>
#include <vector>

#include "graphics/input/input.h"
#include "graphics/input/keys.h"
#include "graphics/input/tokens.h"
#include "graphics/input/tty.h"

namespace graphics {

class KeyWait;

// A screen's part of the wait.
class WaitSource {
 public:
  // The descriptor the screen's events come on, or -1.
  virtual int fd() const { return -1; }
  // How often to look for events without a descriptor (ms), -1 never.
  virtual int look_ms() const { return -1; }
  // Work left for the next pump (a repaint after a resize that came while
  // painting): the wait then looks again without sleeping, once it has
  // looked at the keys.
  virtual bool busy() const { return false; }
  // Handles the events the screen has: keys and the rest are reported to
  // the wait (add, close_screen, lose_screen). Called before each block.
  virtual void pump(KeyWait& wait) = 0;
  // Draws the chart again: the terminal was resized, or (back) the
  // process is in front again after a stop. Called only in front.
  virtual void refresh(bool back) = 0;

 protected:
  ~WaitSource() = default;
};

// A descriptor alone, for a wait that only needs to wake when it is
// readable and reads it itself afterwards (a window waiting to be mapped
// or configured): no pump, nothing to redraw.
class DescriptorSource final : public WaitSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  int fd() const override { return fd_; }
  void pump(KeyWait& /*wait*/) override {}
  void refresh(bool /*back*/) override {}

 private:
  int fd_;
};

class KeyWait {
 public:
  // Whether the terminal is the screen: then it is held from here to
  // release (not only during waits), its loss is the screen's, and a stop
  // or resize redraws.
  enum class Terminal { kInput, kScreen };
  // Installs the signal table (if no other wait has) and takes note of
  // the terminal, discarding what was typed before. Without the table (no
  // descriptors left for its pipe) the terminal is never changed, since
  // nothing could restore it: see signal_error.
  explicit KeyWait(Terminal use);
  ~KeyWait() { release(); }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

  // Blocks until a key, a close, an ending signal, an interrupt or the
  // screen's loss; a key typed before the call is taken first, the second
  // code of an extended key at the next call.
  WaitResult wait(WaitSource& screen);

  // What a pump (or the probe) reports.
  void add(const KeyResult& keys);
  void add(const std::vector<InputEvent>& events);
  void close_screen() { closed_ = true; }
  void lose_screen() { lost_ = true; }

  TerminalInput& terminal() { return terminal_; }
  // The errno why the signal table could not be installed, 0 when it is.
  int signal_error() const { return signal_error_; }

  // Takes the signals that came since the last look without blocking, for
  // a screen about to draw between waits; an ending one is kept for the
  // next wait.
  void take_signals();
  // Whether a stop has left the screen and it is not yet drawn again.
  bool away() const { return away_; }
  // The screen has left for a stop: drawn again once in front.
  void leave_screen() { away_ = true; }
  // Whether the next wait ends at once by an ending signal taken, or
  // Ctrl+C read as a key.
  bool ending() const { return ending_ != 0 || interrupt_; }
  // One block as a wait makes it (the screen's descriptor, the signals, the
  // terminal), at most until until_ms on now_ms()'s clock, for a screen
  // waiting on something of its own before its first wait: what is typed
  // is kept as keys, signals are taken, and nothing is returned.
  void block_until(WaitSource& screen, long until_ms);

  // The terminal's settings put back and the signal table uninstalled
  // (an ending signal caught meanwhile is then raised); once.
  void release();

 private:
  void block(WaitSource& screen, long until_ms = -1);
  int note_open();

  Terminal use_;
  bool signals_ = false;  // this wait installed the table
  int signal_error_ = 0;  // why there is no table
  std::deque<int> keys_;
  bool interrupt_ = false;
  bool closed_ = false;
  bool lost_ = false;
  bool away_ = false;             // a stop left the screen; redrawn once in front
  bool resized_ = false;          // SIGWINCH since the last redraw
  int ending_ = 0;                // an ending signal taken, not yet returned
  long open_since_ms_ = -1;       // when the cut-off sequence pending began
  unsigned long open_begun_ = 0;  // which one it is (InputTokenizer::begun)
  TerminalInput terminal_;
};

}  // namespace graphics
