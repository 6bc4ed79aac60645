#include "graphics/input/signals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "graphics/input/tty.h"

namespace graphics {
namespace {

constexpr std::size_t kEntries = std::size(kSignalTable);

// Under the sanitizers a fault is theirs to report: their handlers stay.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerFaults = true;
#else
constexpr bool kSanitizerFaults = false;
#endif

// The signal state, in one object. What a handler sees is all lock-free
// atomics. The settings to restore live in two slots: arming writes the
// slot no handler can be reading and then publishes it, so a handler never
// finds a half-written termios.
struct SignalState {
  termios slots[2]{};
  std::atomic<const termios*> restore{nullptr};
  std::atomic<int> pipe_out{-1};
  std::atomic<int> fatal_fd{-1};
  std::atomic<const char*> fatal_bytes{nullptr};
  std::atomic<std::size_t> fatal_size{0};
  std::atomic<bool> screen_stops{false};
  std::atomic<bool> stop_pending{false};
  std::atomic<bool> ending{false};
  std::atomic<bool> continued{false};
  std::atomic<long> ending_since{-1};  // now_ms() of the first ending signal
  std::atomic<long> stop_since{-1};    // of the stop pending

  // Only the main line of the program touches these.
  int pipe[2] = {-1, -1};
  bool installed = false;
  signals::Scope scope = signals::Scope::kAll;
  struct sigaction old[kEntries];
  bool caught[kEntries];
  void (*uninstalled_hook)() = nullptr;
};
static_assert(std::atomic<const termios*>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<long>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

SignalState g;

// Only a process in front may restore: from the background (SIGTTOU is
// held while a handler runs, so the kernel would not stop us) it would
// rewrite the settings of the job in front.
void restore_from_handler() {
  const termios* settings = g.restore.load();
  if (settings != nullptr && in_front(STDIN_FILENO)) ::tcsetattr(STDIN_FILENO, TCSANOW, settings);
}

void tell(int signo) {
  const int out = g.pipe_out.load();
  if (out < 0) return;
  const unsigned char byte = static_cast<unsigned char>(signo);
  // A full pipe already holds signals to act on; losing this one is fine.
  [[maybe_unused]] ssize_t n = ::write(out, &byte, 1);
}

extern "C" void on_signal(int signo);

struct sigaction catching() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;
  return action;
}

// The clock the waits use (now_ms), read the async-signal-safe way.
long handler_now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void note_since(std::atomic<long>& since) {
  long none = -1;
  since.compare_exchange_strong(none, handler_now_ms());
}

// Stops for real, with the terminal as the shell expects it; the handler
// comes back once SIGCONT has been seen (take) or the stop returns.
void stop_default() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &stop, nullptr);
  ::raise(SIGTSTP);
}

void stop_now() {
  restore_from_handler();
  // The terminal is the shell's again; the wait takes it afresh once
  // continued in front.
  g.restore.store(nullptr);
  stop_default();
}

// A fault: the terminal given back as far as a handler can, then the
// signal acts as it would have (the fault comes again, or the pending
// signal is delivered, once the handler returns).
void die_fatally(int signo) {
  restore_from_handler();
  const int fd = g.fatal_fd.load();
  if (const char* bytes = g.fatal_bytes.load(); fd >= 0 && bytes != nullptr) {
    // Room for them: what the terminal has not read of ours is dropped.
    if (in_front(fd)) ::tcflush(fd, TCOFLUSH);
    [[maybe_unused]] ssize_t n = ::write(fd, bytes, g.fatal_size.load());
  }
  struct sigaction then {};
  then.sa_handler = SIG_DFL;
  ::sigaction(signo, &then, nullptr);
  ::raise(signo);
}

extern "C" void on_signal(int signo) {
  const int saved_errno = errno;
  switch (signal_action(signo)) {
    case SignalAction::kEnd:
      note_since(g.ending_since);
      g.ending.store(true);
      restore_from_handler();
      tell(signo);
      break;
    case SignalAction::kStop:
      if (g.screen_stops.load()) {
        note_since(g.stop_since);
        g.stop_pending.store(true);
        tell(signo);
      } else {
        stop_now();
      }
      break;
    case SignalAction::kContinue:
      g.continued.store(true);
      tell(signo);
      break;
    case SignalAction::kRedraw:
      tell(signo);
      break;
    case SignalAction::kFatal:
      die_fatally(signo);
      break;
  }
  errno = saved_errno;
}

sigset_t held_set() {
  sigset_t set;
  sigemptyset(&set);
  // A fault while held would kill at once, without its handler.
  for (const SignalEntry& e : kSignalTable) {
    if (e.action != SignalAction::kContinue && e.action != SignalAction::kFatal) {
      sigaddset(&set, e.signo);
    }
  }
  return set;
}

void reinstall_stop() {
  for (std::size_t i = 0; i < kEntries; ++i) {
    if (kSignalTable[i].action == SignalAction::kStop && g.caught[i]) {
      struct sigaction action = catching();
      ::sigaction(kSignalTable[i].signo, &action, nullptr);
    }
  }
}

}  // namespace

SignalAction signal_action(int signo) {
  for (const SignalEntry& e : kSignalTable) {
    if (e.signo == signo) return e.action;
  }
  return SignalAction::kEnd;
}

namespace signals {

bool install(Scope scope) {
  if (g.installed) return false;
  if (scope == Scope::kAll && g.pipe[0] < 0 && ::pipe2(g.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  g.pipe_out.store(g.pipe[1]);
  while (take() != 0) {
  }
  g.screen_stops.store(false);
  g.stop_pending.store(false);
  g.ending.store(false);
  g.continued.store(false);
  g.ending_since.store(-1);
  g.stop_since.store(-1);
  bool any = false;
  for (std::size_t i = 0; i < kEntries; ++i) {
    g.caught[i] = false;
    const SignalAction action = kSignalTable[i].action;
    if (scope == Scope::kContinue && action != SignalAction::kContinue) continue;
    if (kSanitizerFaults && action == SignalAction::kFatal && kSignalTable[i].signo != SIGABRT) {
      continue;
    }
    struct sigaction old {};
    if (::sigaction(kSignalTable[i].signo, nullptr, &old) != 0) continue;
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored; a continue continues the process whatever its action, so
    // catching it ignores nothing.
    if (old.sa_handler == SIG_IGN && action != SignalAction::kContinue) continue;
    struct sigaction catch_it = catching();
    if (::sigaction(kSignalTable[i].signo, &catch_it, &g.old[i]) == 0) g.caught[i] = any = true;
  }
  if (scope == Scope::kContinue && !any) return false;
  g.scope = scope;
  g.installed = true;
  return true;
}

void uninstall() {
  if (!g.installed) return;
  int pending = 0;
  {
    SignalHold hold;
    for (std::size_t i = 0; i < kEntries; ++i) {
      if (g.caught[i]) ::sigaction(kSignalTable[i].signo, &g.old[i], nullptr);
      g.caught[i] = false;
    }
    g.installed = false;
    g.restore.store(nullptr);
    g.screen_stops.store(false);
    set_fatal_output(-1, {});
    for (int signo; (signo = take()) != 0;) {
      if (signal_action(signo) == SignalAction::kEnd && pending == 0) pending = signo;
    }
    // A stop not acted on (the screen left first) stops the process now,
    // unless it is ending anyway.
    if (g.stop_pending.exchange(false) && pending == 0 && !g.ending.load()) pending = SIGTSTP;
    if (g.uninstalled_hook != nullptr) g.uninstalled_hook();
  }
  // Caught after the last wait: delivered as if never caught.
  if (pending != 0) ::raise(pending);
}

bool installed() { return g.installed; }

int fd() { return g.installed && g.scope == Scope::kAll ? g.pipe[0] : -1; }

bool ending() { return g.ending.load(); }

bool continued() { return g.continued.exchange(false); }

int take() {
  unsigned char byte = 0;
  if (g.pipe[0] < 0 || ::read(g.pipe[0], &byte, 1) != 1) return 0;
  if (signal_action(byte) == SignalAction::kContinue && g.installed) reinstall_stop();
  return byte;
}

void arm_restore(const termios& settings) {
  const termios* now = g.restore.load();
  termios* slot = now == &g.slots[0] ? &g.slots[1] : &g.slots[0];
  *slot = settings;
  g.restore.store(slot);
}

void disarm_restore() { g.restore.store(nullptr); }

bool restore_armed() { return g.restore.load() != nullptr; }

void restore_now() {
  SignalHold hold;
  restore_from_handler();
}

void set_fatal_output(int fd, std::string_view bytes) {
  g.fatal_bytes.store(nullptr);
  g.fatal_size.store(bytes.size());
  g.fatal_fd.store(fd);
  if (fd >= 0 && !bytes.empty()) g.fatal_bytes.store(bytes.data());
}

void screen_stops(bool on) { g.screen_stops.store(on); }

bool stop_pending() { return g.stop_pending.load(); }

void stop() {
  {
    SignalHold hold;
    restore_from_handler();
    g.restore.store(nullptr);
    g.stop_pending.store(false);
    g.stop_since.store(-1);
  }
  stop_default();
  // Continued (or never stopped: an orphaned job ignores the stop).
  if (g.installed) reinstall_stop();
}

long urgent_since() {
  const long ending = g.ending_since.load(), stop = g.stop_since.load();
  if (ending < 0) return stop;
  return stop < 0 ? ending : std::min(ending, stop);
}

void on_uninstalled(void (*hook)()) { g.uninstalled_hook = hook; }

}  // namespace signals

SignalHold::SignalHold() {
  const sigset_t set = held_set();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalHold::~SignalHold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

namespace {

// Whether this process's job is the one in front on its controlling
// terminal, whichever of the standard streams are redirected (answers read
// from a file): the terminal's Ctrl+C would interrupt that whole job.
bool job_in_front() {
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  const bool front = ::tcgetpgrp(tty) == ::getpgrp();
  ::close(tty);
  return front;
}

}  // namespace

void die_of_interrupt() {
  struct sigaction fatal {};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  ::sigaction(SIGINT, &fatal, nullptr);
  if (job_in_front()) ::kill(0, SIGINT);
  die_of_signal(SIGINT);
}

void die_of_signal(int signo) {
  struct sigaction fatal {};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  ::sigaction(signo, &fatal, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  // Not reached for the signals we watch; an exit status is the next best.
  ::_exit(128 + signo);
}

}  // namespace graphics
