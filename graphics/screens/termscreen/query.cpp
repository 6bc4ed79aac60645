#include "graphics/screens/termscreen/query.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "graphics/screens/terminal.h"

namespace graphics {
namespace {

constexpr char kEsc = '\x1b';
// A reply longer than this is no reply of ours; it is dropped.
constexpr std::size_t kLongest = 256;

std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  int n = 0;
  for (char c : params) {
    if (c == ';') {
      out.push_back(n);
      n = 0;
    } else if (c >= '0' && c <= '9' && n < 100000) {
      n = n * 10 + (c - '0');
    }
  }
  out.push_back(n);
  return out;
}

long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string terminal_queries(bool ask_area) {
  std::string q = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?2;1S";
  if (ask_area) q += "\x1b[14t";
  q += "\x1b[c";
  return q;
}

bool ReplyReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t i = 0;
  bool done = false;
  while (i < pending_.size()) {
    if (pending_[i] != kEsc) {
      ++i;
      continue;
    }
    std::string_view s = std::string_view(pending_).substr(i);
    if (s.size() < 2) break;  // cut off: wait for the rest
    if (s[1] == '[') {
      std::size_t k = 2;
      while (k < s.size() && static_cast<unsigned char>(s[k]) >= 0x20 &&
             static_cast<unsigned char>(s[k]) < 0x40) {
        ++k;
      }
      if (k >= s.size()) {
        if (s.size() > kLongest) {
          ++i;
          continue;
        }
        break;
      }
      const std::string_view params = s.substr(2, k - 2);
      const char final = s[k];
      if (final == 'c' && params.starts_with('?')) {
        report_.replied = true;
        for (int attribute : numbers(params.substr(1))) {
          if (attribute == 4) report_.sixel = true;
        }
        done = true;
      } else if (final == 'S' && params.starts_with("?2;0;")) {
        const std::vector<int> v = numbers(params.substr(5));
        if (v.size() == 2 && v[0] > 0 && v[1] > 0) report_.most = {v[0], v[1]};
      } else if (final == 't' && params.starts_with("4;")) {
        const std::vector<int> v = numbers(params.substr(2));
        if (v.size() == 2 && v[0] > 0 && v[1] > 0) report_.area = {v[1], v[0]};
      }
      i += k + 1;
    } else if (s[1] == '_') {
      const std::size_t end = s.find("\x1b\\", 2);
      if (end == std::string_view::npos) {
        if (s.size() > kLongest) {
          ++i;
          continue;
        }
        break;
      }
      const std::string_view body = s.substr(2, end - 2);
      if (body.starts_with('G') && body.find(";OK") != std::string_view::npos) {
        report_.kitty = true;
      }
      i += end + 2;
    } else {
      ++i;
    }
  }
  pending_.erase(0, i);
  return done;
}

TerminalReport ask_terminal(int in, int out, bool ask_area, int timeout_ms) {
  // Held for the length of the query (at most timeout_ms): a signal then
  // finds the settings back as they were, and acts once they are.
  SignalHold hold;
  termios saved{};
  if (::tcgetattr(in, &saved) != 0) return {};
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(in, TCSANOW, &quiet) != 0) return {};
  write_all(out, terminal_queries(ask_area));
  ReplyReader reader;
  const long deadline = now_ms() + timeout_ms;
  for (;;) {
    const long left = deadline - now_ms();
    if (left <= 0) break;
    pollfd fd{in, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & POLLIN) == 0) break;
    char buffer[256];
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) break;
  }
  ::tcsetattr(in, TCSANOW, &saved);
  return reader.report();
}

TextArea text_area(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  TextArea a;
  a.cols = ws.ws_col;
  a.rows = ws.ws_row;
  if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) a.pixels = {ws.ws_xpixel, ws.ws_ypixel};
  return a;
}

}  // namespace graphics
