// The two things a key wait watches besides the window: the terminal on
// standard input (when there is one and we are in its foreground), and the
// signals that must end a wait cleanly. Both are plain file descriptors so
// that the wait can block on all of them in one poll().
//
// Signal etiquette, as less, vim and the shell keep it: the terminal is
// restored only by a process in its foreground process group (a background
// job never rewrites the settings of the job in front); after the cleanup
// an ending signal is raised again with its default action, so that the
// parent sees the process die of it (a shell loop stops at Ctrl+C, and
// shells still report 128 + n); teardown runs with the signals held, so
// that none finds the terminal half restored.
#pragma once

#include <termios.h>

#include <csignal>
#include <string>

#include "graphics/screens/keys.h"

namespace graphics {

// Keys typed on the controlling terminal during a wait: no echo, no line
// editing, while the wait lasts and the process is in the terminal's
// foreground. A wait that begins in the background, or is stopped (Ctrl+Z),
// leaves the terminal alone until follow() finds the process in front again:
// at once when continued by fg from a stop (SIGCONT); when fg finds the job
// running (no SIGCONT comes then), at the first line typed on the terminal,
// which is in line mode until the wait takes it.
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

  // Reads what is there (call when fd() is readable); in the background
  // only takes note of the wake (nothing is read: the input is not ours),
  // and follow() then looks again. End of input or a read error makes fd()
  // -1 from then on.
  KeyResult read_keys();

 private:
  void take();
  void watch();

  bool active_ = false;   // standard input is a terminal
  bool ended_ = false;    // its input has ended
  bool waiting_ = false;  // between begin_wait and end_wait
  bool raw_ = false;      // our settings are on it and a handler restores
  std::string partial_;   // the start of a UTF-8 sequence a read cut off
  int watch_ = -1;        // epoll descriptor watching the terminal's input
};

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives: the handler
// restores the terminal at once if a wait has changed it and the process
// is in front (tcsetattr, tcgetpgrp and getpgrp are async-signal-safe), and
// writes the signal number into a pipe that the wait polls. SIGTSTP (Ctrl+Z)
// also restores the terminal, then stops the process as usual; SIGCONT goes
// through the pipe so that the wait can take the terminal again. Signals
// the caller ignores (nohup) stay ignored. One at a time.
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

// Holds the signals SignalWatch catches (blocked, not lost) while it lives,
// for a stretch that a handler must not cut in two: taking the terminal,
// and the teardown that restores it and puts the handlers back. When it
// ends, a signal that came meanwhile acts, with whatever handler is then
// in place.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t old_{};
};

// Ctrl+C typed in the window: SIGINT goes where the terminal's Ctrl+C would
// send it, to the whole process group when it is the controlling
// terminal's foreground (so that a shell loop around the program stops
// too, also with its input from a file), else to this process alone; the
// process dies of it. Call it after the cleanup.
[[noreturn]] void die_of_interrupt();

// Ends the process by signo's default action, so that the parent sees the
// signal and not an exit status. Call it after the cleanup the signal
// stands for (window closed, terminal restored).
[[noreturn]] void die_of_signal(int signo);

// For tests: called at the end of SignalWatch::release, once the previous
// handlers are back, the point where a signal used to find the terminal
// not yet restored. nullptr (the default) for none.
void on_signals_released(void (*hook)());

// Bytes the SIGTSTP handler writes to standard output before the process
// stops (a screen leaving its alternate screen, so that the shell's prompt
// comes back on the main one), or nullptr for none. Set them only while
// that screen is up. They must stay valid while set.
void set_stop_output(const char* bytes, std::size_t size);

}  // namespace graphics
