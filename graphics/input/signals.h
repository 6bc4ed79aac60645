// The signals a screen handles while it is open, in one table, and the
// little a handler may do about them. Every handler writes its signal's
// number into one self-pipe that the key wait polls (keywait.h); what a
// handler must do at once, it does from state that is all atomic:
//   end       (SIGINT, SIGTERM, SIGHUP, SIGQUIT) restores the terminal,
//             if a wait has changed it and the process is in front; the
//             wait then ends the program by the signal;
//   stop      (SIGTSTP) restores the terminal, writes the screen's leave
//             bytes and stops; while an image is being written the stop
//             waits for its end (end_image), so that the leave bytes
//             never land inside the image;
//   continue  (SIGCONT) and redraw (SIGWINCH) only tell the wait.
//
// Signal etiquette, as less, vim and the shell keep it: the terminal is
// restored only by a process in its foreground process group (a background
// job never rewrites the settings of the job in front); after the cleanup
// an ending signal is raised again with its default action, so that the
// parent sees the process die of it (a shell loop stops at Ctrl+C, and
// shells still report 128 + n); teardown runs with the signals held, so
// that none finds the terminal half restored. Signals the caller ignores
// (nohup) stay ignored.
#pragma once

#include <termios.h>

#include <csignal>
#include <string_view>

namespace graphics {

enum class SignalAction { kEnd, kStop, kContinue, kRedraw };

struct SignalEntry {
  int signo;
  SignalAction action;
};

inline constexpr SignalEntry kSignalTable[] = {
    {SIGINT, SignalAction::kEnd},      {SIGTERM, SignalAction::kEnd},
    {SIGHUP, SignalAction::kEnd},      {SIGQUIT, SignalAction::kEnd},
    {SIGTSTP, SignalAction::kStop},    {SIGCONT, SignalAction::kContinue},
    {SIGWINCH, SignalAction::kRedraw},
};

// The action the table gives signo; kEnd for a signal not in it.
SignalAction signal_action(int signo);

namespace signals {

// Installs the table's handlers. False, and nothing changed, when they are
// installed already (they do not nest) or the pipe cannot be made.
bool install();
// Puts the previous handlers back. An ending signal caught and not taken
// is then raised again, as if it had never been caught.
void uninstall();
bool installed();

// The pipe's reading end, -1 when not installed.
int fd();
// Whether an ending signal has been caught since the table was installed
// (safe anywhere: an atomic flag the handler sets).
bool ending();
// The next signal number the pipe holds, 0 when none. Taking SIGCONT also
// puts the stop handler back (a stop runs the default action).
int take();

// The terminal settings the end and stop handlers put back on standard
// input while armed.
void arm_restore(const termios& settings);
void disarm_restore();
bool restore_armed();
// Puts the armed settings back now, if the process is in front.
void restore_now();

// Bytes the stop writes to standard output before the process stops (a
// screen leaving its alternate screen), or empty. They must outlive their use.
void set_stop_output(std::string_view bytes);

// An image is being written to the terminal: a stop meanwhile waits.
void begin_image();
// The image is complete: a stop that came meanwhile acts now.
void end_image();

// For tests: called at the end of uninstall, once the previous handlers
// are back, the point where a signal used to find the terminal not yet
// restored. nullptr (the default) for none.
void on_uninstalled(void (*hook)());

}  // namespace signals

// Holds the table's signals but SIGCONT (blocked, not lost) while it
// lives, for a stretch that a handler must not cut in two: taking the
// terminal, and the teardown that restores it and puts the handlers back.
// When it ends, a signal that came meanwhile acts.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t old_{};
};

// Ctrl+C typed in the window or read as a key: SIGINT goes where the
// terminal's Ctrl+C would send it, to the whole process group when it is
// the controlling terminal's foreground (so that a shell loop around the
// program stops too, also with its input from a file), else to this
// process alone; the process dies of it. Call it after the cleanup.
[[noreturn]] void die_of_interrupt();

// Ends the process by signo's default action, so that the parent sees the
// signal and not an exit status. Call it after the cleanup.
[[noreturn]] void die_of_signal(int signo);

}  // namespace graphics
