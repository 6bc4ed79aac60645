// The two things a key wait watches besides the window: the terminal on
// standard input (when there is one and we own it), and the signals that
// must end a wait cleanly. Both are plain file descriptors so that the wait
// can block on all of them in one poll().
#pragma once

#include <termios.h>

#include <csignal>

#include "graphics/present/keys.h"

namespace graphics {

// Keys typed on the controlling terminal. Only active when standard input
// is a terminal and this process is in its foreground (otherwise touching
// the terminal would stop us with SIGTTOU/SIGTTIN).
class TerminalInput {
 public:
  // Discards what was typed before the screen opened.
  TerminalInput();
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // No echo, no line editing, for the length of one wait. The saved
  // settings are also what a signal handler restores.
  void begin_wait();
  void end_wait();
  // After a stop (Ctrl+Z) and SIGCONT within a wait: no echo again, if we
  // are back in the foreground.
  void resume();

  // The descriptor to poll, or -1 (no terminal, its input has ended, or we
  // run in the background).
  int fd() const { return active_ && !ended_ && !background_ ? 0 : -1; }

  // Reads what is there (call when fd() is readable). End of input or a
  // read error makes fd() -1 from then on.
  KeyResult read_keys();

 private:
  bool active_ = false;
  bool ended_ = false;
  bool background_ = false;
  bool raw_ = false;
  termios raw_settings_{};
};

// Catches SIGINT, SIGTERM and SIGHUP while it lives: the handler restores
// the terminal at once if a wait has changed it (tcsetattr is
// async-signal-safe) and writes the signal number into a pipe that the
// wait polls. SIGTSTP (Ctrl+Z) also restores the terminal, then stops the
// process as usual; SIGCONT goes through the pipe so that the wait can
// take the terminal again. One at a time.
class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Puts the previous handlers back (also done on destruction).
  void release();

  int fd() const;
  // The first ending signal caught and not yet taken, or 0. Notes any
  // SIGCONT on the way (see take_continued).
  int take();
  // Whether the process was continued since the last call.
  bool take_continued();

 private:
  bool continued_ = false;
};

// The terminal settings to restore from a signal handler, or none.
void set_terminal_restore(const termios* saved);

}  // namespace graphics
