#include "graphics/input/keywait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "graphics/input/signals.h"

namespace graphics {
namespace {

// In the background the terminal screen's wait looks this often whether
// it is in front again: fg sends no signal to a job that runs.
constexpr int kBackgroundLookMs = 250;

// -1 means none: the smaller of the others.
int sooner(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

KeyWait::KeyWait(Terminal use) : use_(use) {
  errno = 0;
  signals_ = signals::install();
  if (!signals_ && !signals::installed()) signal_error_ = errno != 0 ? errno : EAGAIN;
  if (use_ == Terminal::kScreen && signal_error_ == 0) terminal_.begin_wait();
}

void KeyWait::release() {
  if (use_ == Terminal::kScreen) use_ = Terminal::kInput;
  terminal_.end_wait();
  if (signals_) signals::uninstall();
  signals_ = false;
}

void KeyWait::add(const KeyResult& keys) {
  if (keys.interrupt) interrupt_ = true;
  keys_.insert(keys_.end(), keys.codes.begin(), keys.codes.end());
}

void KeyWait::add(const std::vector<InputEvent>& events) {
  KeyResult keys;
  for (const InputEvent& e : events) event_codes(e, keys);
  add(keys);
}

void KeyWait::take_signals() {
  for (int signo; signals_ && (signo = signals::take()) != 0;) {
    switch (signal_action(signo)) {
      case SignalAction::kEnd:
        if (ending_ == 0) ending_ = signo;
        break;
      case SignalAction::kContinue:
        // The stop left the screen (the screen's own stop, or one of the
        // handler's while the screen was not up).
        if (use_ == Terminal::kScreen) away_ = true;
        break;
      case SignalAction::kRedraw:
        resized_ = true;
        break;
      case SignalAction::kStop:   // the screen's to act on (signals::stop_pending)
      case SignalAction::kFatal:  // never told: the process dies of it
        break;
    }
  }
}

WaitResult KeyWait::wait(WaitSource& screen) {
  const bool holds = use_ == Terminal::kScreen;
  if (!holds && signal_error_ == 0) terminal_.begin_wait();
  WaitResult result;
  for (;;) {
    screen.pump(*this);
    take_signals();
    if (ending_ != 0) {
      result = {WaitEnd::kSignal, std::exchange(ending_, 0)};
      break;
    }
    if (interrupt_) {
      result = {WaitEnd::kInterrupt, 0};
      break;
    }
    if (lost_) {
      result = {WaitEnd::kLost, 0};
      break;
    }
    if (!keys_.empty()) {
      result = {WaitEnd::kKey, keys_.front()};
      keys_.pop_front();
      break;
    }
    if (closed_) {
      result = {WaitEnd::kClosed, 0};
      break;
    }
    // After a SIGCONT (fg) or whatever woke us: the terminal may be ours
    // again, or no longer. Asking costs no wake-up of its own.
    terminal_.follow();
    if (holds) {
      if (in_front() && (away_ || resized_)) {
        // Back from a stop (the wait starts afresh on a screen drawn
        // anew), or resized.
        screen.refresh(away_);
        away_ = resized_ = false;
        continue;  // the redraw may have taken a while: look again
      }
      // No terminal left to read a key from (hung up, not merely in the
      // background): nothing can end the wait.
      if (terminal_.ended() && ::tcgetpgrp(STDIN_FILENO) < 0) {
        result = {WaitEnd::kLost, 0};
        break;
      }
    }
    block(screen);
  }
  if (!holds) terminal_.end_wait();
  return result;
}

// The patience of the cut-off sequence pending (-1 none), measured from
// when that sequence began, so that keys typed meanwhile cannot keep it
// open.
int KeyWait::note_open() {
  const InputTokenizer& t = terminal_.tokenizer();
  const int patience = terminal_.held() ? t.patience_ms() : -1;
  if (patience < 0) {
    open_since_ms_ = -1;
  } else if (open_since_ms_ < 0 || t.begun() != open_begun_) {
    open_since_ms_ = now_ms();
    open_begun_ = t.begun();
  }
  return patience;
}

void KeyWait::block_until(WaitSource& screen, long until_ms) {
  block(screen, until_ms);
  take_signals();
}

void KeyWait::block(WaitSource& screen, long until_ms) {
  pollfd fds[3];
  nfds_t n = 0;
  if (signals_) fds[n++] = pollfd{signals::fd(), POLLIN, 0};
  int input_at = -1;
  if (terminal_.fd() >= 0) {
    input_at = static_cast<int>(n);
    fds[n++] = pollfd{terminal_.fd(), POLLIN, 0};
  }
  if (screen.fd() >= 0) fds[n++] = pollfd{screen.fd(), POLLIN, 0};

  int timeout = screen.fd() >= 0 ? -1 : screen.look_ms();
  const int patience = note_open();
  if (patience >= 0) {
    timeout = sooner(timeout, static_cast<int>(std::max(0L, open_since_ms_ + patience - now_ms())));
  }
  // The window needs no such look: its wait takes the terminal at the
  // first line typed there, and a chart on the screen costs no wake-ups.
  if (use_ == Terminal::kScreen && !terminal_.ended() && !terminal_.held() &&
      ::isatty(STDIN_FILENO) == 1) {
    timeout = sooner(timeout, kBackgroundLookMs);
  }
  if (until_ms >= 0) timeout = sooner(timeout, static_cast<int>(std::max(0L, until_ms - now_ms())));
  if (screen.busy()) timeout = 0;
  const int ready = ::poll(fds, n, timeout);
  if (ready < 0 && errno != EINTR) return;
  std::vector<InputEvent> events;
  if (input_at >= 0 && fds[input_at].revents != 0) terminal_.read(events);
  const int still = note_open();
  if (still >= 0 && now_ms() - open_since_ms_ >= still) {
    // Nothing more came in time: a cut-off sequence is taken as it is.
    terminal_.tokenizer().flush(events);
    note_open();
  }
  add(events);
}

}  // namespace graphics
