#include "graphics/input/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "graphics/input/signals.h"

namespace graphics {

termios raw_settings(const termios& from) {
  termios raw = from;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Ctrl+Z and Ctrl+C would otherwise discard the output not yet read,
  // the middle of an image among it.
  raw.c_lflag |= NOFLSH;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

namespace {

// A blocking write to a terminal that reads nothing (a stalled link, a
// hung emulator) would hold an ending signal off for ever, and a signal
// that comes in the middle of one only shortens it. So the writer waits
// for room in poll (on a blocking descriptor before each piece, small
// enough to fit once there is room), looking this often whether a signal
// asks the program to end or stop, and gives the terminal this long from
// that signal's arrival, for all the writes that follow it together.
constexpr int kOutputLookMs = 100;
constexpr long kEndingPatienceMs = 1000;
constexpr std::size_t kBlockingPiece = 4096;

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  const int flags = ::fcntl(fd, F_GETFL);
  const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  bool wait = blocking;
  while (!bytes.empty()) {
    if (wait) {
      int timeout = kOutputLookMs;
      if (const long since = signals::urgent_since(); since >= 0) {
        const long left = since + kEndingPatienceMs - now_ms();
        if (left <= 0) return false;
        timeout = static_cast<int>(std::min<long>(timeout, left));
      }
      pollfd out{fd, POLLOUT, 0};
      const int ready = ::poll(&out, 1, timeout);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
    }
    const std::size_t piece = blocking ? std::min(bytes.size(), kBlockingPiece) : bytes.size();
    const ssize_t n = ::write(fd, bytes.data(), piece);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      wait = blocking;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      wait = true;
    } else {
      return false;  // the terminal is gone; nothing more to show
    }
  }
  return true;
}

bool in_front(int fd) {
  const pid_t front = ::tcgetpgrp(fd);
  // Not the controlling terminal (started by setsid): no job control, so
  // nobody else's to take it.
  return front == ::getpgrp() || (front < 0 && errno == ENOTTY);
}

TerminalInput::TerminalInput() {
  active_ = ::isatty(STDIN_FILENO) == 1;
  // From the background the flush would stop us (SIGTTOU); what was typed
  // there went to the job in front anyway.
  if (active_ && in_front()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

TerminalInput::~TerminalInput() {
  end_wait();
  if (watch_ >= 0) ::close(watch_);
}

void TerminalInput::begin_wait() {
  waiting_ = true;
  follow();
}

void TerminalInput::follow() {
  if (!waiting_ || !active_ || ended_) return;
  if (raw_ && !signals::restore_armed()) raw_ = false;  // a stop handed it back
  const bool front = in_front();
  if (front && !raw_) {
    take();
  } else if (!front && raw_) {
    // Put in the background without a stop: no longer ours to restore.
    signals::disarm_restore();
    raw_ = false;
  }
  if (!front && watch_ < 0) watch();
}

// fg sends no SIGCONT to a job that runs, so in the background nothing
// would tell the wait that it is in front again. Input is one thing that
// does: a line typed on the terminal (it is in line mode then) wakes the
// watch once, edge-triggered, so that input for the job in front, read or
// not, costs one look each and never a busy loop.
void TerminalInput::watch() {
  watch_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (watch_ < 0) return;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  if (::epoll_ctl(watch_, EPOLL_CTL_ADD, STDIN_FILENO, &event) != 0) {
    ::close(watch_);
    watch_ = -1;
  }
}

void TerminalInput::take() {
  // A stop between reading the settings and changing them would hand back
  // settings it never saw; held, it comes once the change is complete.
  SignalHold hold;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    active_ = false;
    return;
  }
  const termios raw = raw_settings(saved);
  signals::arm_restore(saved);
  // Moved to the background just now, the kernel stops us here (SIGTTOU
  // is not held) and SIGCONT brings us back to follow().
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    signals::disarm_restore();
    if (errno != EINTR) active_ = false;
    return;
  }
  raw_ = true;
}

void TerminalInput::end_wait() {
  waiting_ = false;
  if (!raw_) return;
  signals::restore_now();
  signals::disarm_restore();
  raw_ = false;
}

void TerminalInput::read(std::vector<InputEvent>& events) {
  if (!raw_) {
    // The watch woke: take note; follow() looks whether we are in front.
    epoll_event ready[4];
    while (watch_ >= 0 && ::epoll_wait(watch_, ready, 4, 0) > 0) {
    }
    // Or the terminal hung up: a job in the background gets no SIGHUP of
    // it (a disowned one), and the watch never wakes again.
    if (::tcgetpgrp(STDIN_FILENO) < 0 && errno == EIO) ended_ = true;
    return;
  }
  char buffer[256];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    tokenizer_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
    return;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
}

}  // namespace graphics
