#include "graphics/input/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "graphics/input/tty.h"

namespace graphics {
namespace {

constexpr std::size_t kEntries = std::size(kSignalTable);

// What a handler sees, all atomic. The settings to restore live in two
// slots: arming writes the slot no handler can be reading and then
// publishes it, so a handler never finds a half-written termios.
termios g_slots[2]{};
std::atomic<const termios*> g_restore{nullptr};
std::atomic<int> g_pipe_out{-1};
std::atomic<const char*> g_stop_bytes{nullptr};
std::atomic<std::size_t> g_stop_size{0};
std::atomic<bool> g_in_image{false};
std::atomic<bool> g_stop_waiting{false};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<const termios*>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Only the main line of the program touches these.
int g_pipe[2] = {-1, -1};
bool g_installed = false;
struct sigaction g_old[kEntries];
bool g_caught[kEntries];
void (*g_uninstalled_hook)() = nullptr;

// Only a process in front may restore: from the background (SIGTTOU is
// held while a handler runs, so the kernel would not stop us) it would
// rewrite the settings of the job in front.
void restore_from_handler() {
  const termios* settings = g_restore.load();
  if (settings != nullptr && in_front(STDIN_FILENO)) ::tcsetattr(STDIN_FILENO, TCSANOW, settings);
}

void tell(int signo) {
  const unsigned char byte = static_cast<unsigned char>(signo);
  // A full pipe already holds signals to act on; losing this one is fine.
  [[maybe_unused]] ssize_t n = ::write(g_pipe_out.load(), &byte, 1);
}

extern "C" void on_signal(int signo);

struct sigaction catching() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;
  return action;
}

void stop_now() {
  restore_from_handler();
  // The terminal is the shell's again; the wait takes it afresh once
  // continued in front.
  g_restore.store(nullptr);
  // Not only in front: in a job of several processes the shell may
  // already have taken the terminal back from one that stopped first, and
  // the screen these bytes leave is still ours.
  if (const char* bytes = g_stop_bytes.load(); bytes != nullptr) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, bytes, g_stop_size.load());
  }
  // Stop for real, with the terminal as the shell expects it; the handler
  // comes back (take) once SIGCONT has been seen.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &stop, nullptr);
  ::raise(SIGTSTP);
}

extern "C" void on_signal(int signo) {
  const int saved_errno = errno;
  switch (signal_action(signo)) {
    case SignalAction::kEnd:
      g_ending.store(true);
      restore_from_handler();
      tell(signo);
      break;
    case SignalAction::kStop:
      if (g_in_image.load()) {
        g_stop_waiting.store(true);
      } else {
        stop_now();
      }
      break;
    case SignalAction::kContinue:
    case SignalAction::kRedraw:
      tell(signo);
      break;
  }
  errno = saved_errno;
}

sigset_t held_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalEntry& e : kSignalTable) {
    if (e.action != SignalAction::kContinue) sigaddset(&set, e.signo);
  }
  return set;
}

void reinstall_stop() {
  for (std::size_t i = 0; i < kEntries; ++i) {
    if (kSignalTable[i].action == SignalAction::kStop && g_caught[i]) {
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

bool install() {
  if (g_installed) return false;
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  g_pipe_out.store(g_pipe[1]);
  while (take() != 0) {
  }
  g_in_image.store(false);
  g_stop_waiting.store(false);
  g_ending.store(false);
  for (std::size_t i = 0; i < kEntries; ++i) {
    g_caught[i] = false;
    struct sigaction old {};
    if (::sigaction(kSignalTable[i].signo, nullptr, &old) != 0) continue;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action = catching();
    if (::sigaction(kSignalTable[i].signo, &action, &g_old[i]) == 0) g_caught[i] = true;
  }
  g_installed = true;
  return true;
}

void uninstall() {
  if (!g_installed) return;
  int pending = 0;
  {
    SignalHold hold;
    for (std::size_t i = 0; i < kEntries; ++i) {
      if (g_caught[i]) ::sigaction(kSignalTable[i].signo, &g_old[i], nullptr);
      g_caught[i] = false;
    }
    g_installed = false;
    g_restore.store(nullptr);
    g_stop_bytes.store(nullptr);
    for (int signo; (signo = take()) != 0;) {
      if (signal_action(signo) == SignalAction::kEnd && pending == 0) pending = signo;
    }
    if (g_uninstalled_hook != nullptr) g_uninstalled_hook();
  }
  // Caught after the last wait: delivered as if never caught.
  if (pending != 0) ::raise(pending);
}

bool installed() { return g_installed; }

int fd() { return g_installed ? g_pipe[0] : -1; }

bool ending() { return g_ending.load(); }

int take() {
  unsigned char byte = 0;
  if (g_pipe[0] < 0 || ::read(g_pipe[0], &byte, 1) != 1) return 0;
  if (signal_action(byte) == SignalAction::kContinue && g_installed) reinstall_stop();
  return byte;
}

void arm_restore(const termios& settings) {
  const termios* now = g_restore.load();
  termios* slot = now == &g_slots[0] ? &g_slots[1] : &g_slots[0];
  *slot = settings;
  g_restore.store(slot);
}

void disarm_restore() { g_restore.store(nullptr); }

bool restore_armed() { return g_restore.load() != nullptr; }

void restore_now() {
  SignalHold hold;
  restore_from_handler();
}

void set_stop_output(std::string_view bytes) {
  g_stop_bytes.store(nullptr);
  g_stop_size.store(bytes.size());
  if (!bytes.empty()) g_stop_bytes.store(bytes.data());
}

void begin_image() { g_in_image.store(true); }

void end_image() {
  g_in_image.store(false);
  // A stop that came meanwhile: now, after the image's last byte.
  if (g_stop_waiting.exchange(false)) ::raise(SIGTSTP);
}

void on_uninstalled(void (*hook)()) { g_uninstalled_hook = hook; }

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
