// The tty as the key wait's input: standard input in no-echo,
// no-line mode while a wait holds it and the process is in its foreground,
// read through the one tokenizer (tokens.h). Also the one raw-mode setup
// and the one write loop that the screens and the probe use.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "graphics/input/tokens.h"

namespace graphics {

// The settings a wait or the probe reads keys in: no echo, no line
// editing, reads that return as soon as a byte is there. Signals stay on
// (Ctrl+C, Ctrl+Z and Ctrl+\ act as the user expects).
termios raw_settings(const termios& from);

// Writes all of bytes to fd, through interrupted calls and, on a
// non-blocking descriptor, full buffers. False when the descriptor fails
// (the terminal gone), or once a second has passed since an ending signal
// or a stop not yet acted on came (signals::urgent_since) and the rest
// does not fit.
bool write_all(int fd, std::string_view bytes);

// Whether this process is in the foreground of the terminal on fd (never
// stops the process; safe in a signal handler). A terminal that is not
// the controlling one (setsid) has no background.
bool in_front(int fd = 0);

// Milliseconds on the monotonic clock, for the waits' deadlines.
long now_ms();

// Keys typed on the controlling terminal during a wait: no echo, no line
// editing, while the wait lasts and the process is in the terminal's
// foreground. A wait that begins in the background, or is stopped (Ctrl+Z),
// leaves the terminal alone until follow() finds the process in front again:
// at once when continued by fg from a stop (SIGCONT); when fg finds the job
// running (no SIGCONT comes then), at the first line typed on the
// terminal, or for the terminal screen at its wait's next look (a few
// times a second in the background), whichever comes first.
class TerminalInput {
 public:
  // Discards what was typed before the screen opened.
  TerminalInput();
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // A wait begins: takes the terminal if the process is in front. The
  // settings found are what end_wait and a signal handler restore.
  void begin_wait();
  // The wait is over: the settings found are put back (only in front).
  void end_wait();
  // Within a wait: takes the terminal when in front without it (the wait
  // began in the background, or a stop handed it back; after SIGCONT the
  // settings are read afresh, since the shell may have changed them), and
  // lets go of it in the background. One ioctl and nothing that could stop
  // the process, so it is called each time the wait wakes.
  void follow();

  // The descriptor to poll, or -1 (no terminal, or its input has ended).
  // In the background: a watch that wakes once per line typed there.
  int fd() const {
    if (!active_ || ended_ || !waiting_) return -1;
    return raw_ ? 0 : watch_;
  }

  // Whether the wait has the terminal (in front, settings ours).
  bool held() const { return raw_; }
  // Whether its input has ended (or there is no terminal).
  bool ended() const { return !active_ || ended_; }

  // Reads what is there (call when fd() is readable) and appends the
  // events it completes; in the background only takes note of the wake
  // (nothing is read: the input is not ours), and follow() then looks
  // again. End of input or a read error makes fd() -1 from then on.
  void read(std::vector<InputEvent>& events);
  // The tokenizer the reads go through, for a cut-off sequence's patience
  // and flush.
  InputTokenizer& tokenizer() { return tokenizer_; }

 private:
  void take();
  void watch();

  bool active_ = false;   // standard input is a terminal
  bool ended_ = false;    // its input has ended
  bool waiting_ = false;  // between begin_wait and end_wait
  bool raw_ = false;      // our settings are on it and a handler restores
  InputTokenizer tokenizer_;
  int watch_ = -1;  // epoll descriptor watching the terminal's input
};

}  // namespace graphics
