// The signals a screen handles while it is open, in one table, and the
// little a handler may do about them. Every handler writes its signal's
// number into one self-pipe that the key wait polls (keywait.h); what a
// handler must do at once, it does from state that is all lock-free
// atomics, and it never writes to the terminal (one that reads nothing
// would hold the handler, with every signal masked, for good):
//   end       (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and the others whose
//             default ends the process: SIGPIPE, SIGUSR1, SIGALRM, ...)
//             restores the terminal, if a wait has changed it and the
//             process is in front, and notes the time; the wait then ends
//             the program by the signal;
//   fatal     (SIGABRT, SIGSEGV and the other faults, after which nothing
//             can be relied on) restores the terminal, leaves the screen
//             with one write that cannot block (set_fatal_output), puts the
//             previous action back and lets the signal act;
//   stop      (SIGTSTP) restores the terminal and stops, or, while a
//             screen stops itself (the terminal screen, which must leave
//             its alternate screen first, and not inside an image), only
//             notes it: the screen then leaves and calls stop();
//   continue  (SIGCONT) and redraw (SIGWINCH) only tell the wait (a
//             continue also sets a flag, which the dialogue, asking again
//             after a stop, reads without a pipe).
// An ending signal, or a stop the screen has not acted on, gives every
// write to the terminal a second from its arrival (urgent_since), counted
// once for all the writes that follow.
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

enum class SignalAction { kEnd, kStop, kContinue, kRedraw, kFatal };

struct SignalEntry {
  int signo;
  SignalAction action;
};

inline constexpr SignalEntry kSignalTable[] = {
    {SIGINT, SignalAction::kEnd},      {SIGTERM, SignalAction::kEnd},
    {SIGHUP, SignalAction::kEnd},      {SIGQUIT, SignalAction::kEnd},
    {SIGPIPE, SignalAction::kEnd},     {SIGALRM, SignalAction::kEnd},
    {SIGUSR1, SignalAction::kEnd},     {SIGUSR2, SignalAction::kEnd},
    {SIGVTALRM, SignalAction::kEnd},   {SIGPROF, SignalAction::kEnd},
    {SIGXCPU, SignalAction::kEnd},     {SIGPOLL, SignalAction::kEnd},
    {SIGTSTP, SignalAction::kStop},    {SIGCONT, SignalAction::kContinue},
    {SIGWINCH, SignalAction::kRedraw}, {SIGABRT, SignalAction::kFatal},
    {SIGSEGV, SignalAction::kFatal},   {SIGBUS, SignalAction::kFatal},
    {SIGFPE, SignalAction::kFatal},    {SIGILL, SignalAction::kFatal},
    {SIGSYS, SignalAction::kFatal},
};

// The action the table gives signo; kEnd for a signal not in it.
SignalAction signal_action(int signo);

namespace signals {

// Which rows install takes: all (a key wait), or only the continue (the
// dialogue, which asks again after a stop; no pipe then).
enum class Scope { kAll, kContinue };

// Installs the scope's handlers. False, and nothing changed, when they are
// installed already (they do not nest), the pipe cannot be made, or (for
// the continue alone) its handler cannot be set.
bool install(Scope scope = Scope::kAll);
// Puts the previous handlers back. An ending signal caught and not taken
// is then raised again, as if it had never been caught.
void uninstall();
bool installed();

// The pipe's reading end, -1 when not installed.
int fd();
// Whether an ending signal has been caught since the table was installed
// (safe anywhere: an atomic flag the handler sets).
bool ending();
// Whether a continue (SIGCONT) has come since the last call or the
// install; safe anywhere.
bool continued();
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

// The bytes a fatal signal writes to fd (non-blocking) before the process
// dies: a screen's leave bytes while it is up, or fd -1 for none. They
// must outlive their use.
void set_fatal_output(int fd, std::string_view bytes);

// Whether the screen stops itself (see above); off at install.
void screen_stops(bool on);
// A stop caught while the screen stops itself, not yet acted on.
bool stop_pending();
// Acts on the stop from the main line: the armed settings put back (in
// front), the process stopped as by SIGTSTP's default action; returns once
// it is continued, with the handler back and the stop no longer pending.
void stop();
// When (now_ms) the earliest ending signal, or stop not yet acted on,
// came; -1 for none.
long urgent_since();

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
