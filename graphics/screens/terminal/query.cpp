#include "graphics/screens/terminal/query.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "graphics/input/tty.h"

namespace graphics {
namespace {

// The numbers of a parameter string, each capped (no overflow whatever
// the digits).
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  int n = 0;
  for (char c : params) {
    if (c == ';') {
      out.push_back(n);
      n = 0;
      if (out.size() > 64) break;  // no reply of ours has more
    } else if (c >= '0' && c <= '9' && n < 100000) {
      n = n * 10 + (c - '0');
    }
  }
  out.push_back(n);
  return out;
}

PixelSize clamped(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  return {std::min(w, kMostPixels), std::min(h, kMostPixels)};
}

}  // namespace

std::string terminal_queries(const TerminalQuery& query) {
  if (!query.any()) return {};
  std::string q;
  if (query.kitty) q += "\x1b[>0q";
  if (query.sixel) q += "\x1b[?2;1S";
  if (query.area) q += "\x1b[14t";
  // The cursor saved, sent as far as it goes, asked where it is, and put
  // back.
  if (query.cells)
    q += "\x1b"
         "7\x1b[999;999H\x1b[6n\x1b"
         "8";
  q += "\x1b[c";
  return q;
}

std::string kitty_query() { return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c"; }

bool kitty_query_safe(const TerminalReport& first) {
  if (!first.replied || multiplexer_from_environment()) return false;
  if (first.level < 61 || first.level > 65) return false;
  std::string name;
  for (char c : first.version) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return !name.starts_with("tmux") && !name.starts_with("screen");
}

bool multiplexer_from_environment() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  const char* term = std::getenv("TERM");
  const std::string_view t = term != nullptr ? term : "";
  return set("TMUX") || set("STY") || t.starts_with("tmux") || t.starts_with("screen");
}

bool ReplyReader::take(const InputEvent& e) {
  using Kind = InputEvent::Kind;
  if (e.kind == Kind::kApc) {
    if (!e.body.starts_with('G')) return false;
    if (e.body.find(";OK") != std::string::npos) report_.kitty = true;
    return true;
  }
  if (e.kind == Kind::kDcs) {
    if (!e.body.starts_with(">|")) return false;
    report_.version = e.body.substr(2, 64);
    return true;
  }
  if (e.kind != Kind::kCsi) return false;
  const std::string_view params = e.body;
  if (e.final == 'c' && params.starts_with('?')) {
    report_.replied = true;
    ++rounds_;
    // The first number is the terminal's class (61 VT100 ... 65 VT500);
    // only after one of those come its features. A VT100 or VT102 (?1;2,
    // ?6) has none.
    const std::vector<int> v = numbers(params.substr(1));
    report_.level = v.front();
    if (v.front() >= 61 && v.front() <= 65) {
      report_.sixel = std::find(v.begin() + 1, v.end(), 4) != v.end();
    }
    return true;
  }
  if (e.final == 'S' && params.starts_with("?2;")) {
    const std::vector<int> v = numbers(params.substr(3));
    if (v.size() == 3 && v[0] == 0) report_.most = clamped(v[1], v[2]);
    return true;
  }
  if (e.final == 't' && params.starts_with("4;")) {
    const std::vector<int> v = numbers(params.substr(2));
    if (v.size() == 2) report_.area = clamped(v[1], v[0]);
    return true;
  }
  if (e.final == 'R' && !params.empty() && params.front() != '?') {
    const std::vector<int> v = numbers(params);
    if (v.size() == 2 && v[0] > 0 && v[1] > 0) {
      report_.cells = {std::min(v[1], kMostCells), std::min(v[0], kMostCells)};
    }
    return true;
  }
  return false;
}

TerminalReport ask_terminal(int in, int out, const TerminalQuery& query, int timeout_ms,
                            InputTokenizer& tokenizer, std::vector<InputEvent>& others, int stop_fd,
                            const std::function<bool()>& ending) {
  ReplyReader reader;
  if (!query.any() || !write_all(out, terminal_queries(query))) return reader.report();
  // What begins from here on is a reply, even when it ends after the limit.
  struct Expecting {
    InputTokenizer& t;
    explicit Expecting(InputTokenizer& tokenizer) : t(tokenizer) { t.expect_replies(true); }
    ~Expecting() { t.expect_replies(false); }
    Expecting(const Expecting&) = delete;
    Expecting& operator=(const Expecting&) = delete;
  } expecting(tokenizer);
  // Reads until the attributes have answered `rounds` times, or the
  // limit from `start`; false when cut short (time, a signal, an error).
  std::vector<InputEvent> events;
  const auto read_round = [&](int rounds, long start) {
    const long deadline = start + timeout_ms;
    while (reader.rounds() < rounds) {
      const long left = deadline - now_ms();
      if (left <= 0) return false;
      pollfd fds[2] = {{in, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      const int ready = ::poll(fds, stop_fd >= 0 ? 2 : 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      if (fds[1].revents != 0 && (!ending || ending())) return false;
      if (fds[0].revents == 0) continue;  // a signal that leaves the answers to come
      if ((fds[0].revents & POLLIN) == 0) return false;
      char buffer[256];
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      events.clear();
      tokenizer.feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
      for (const InputEvent& e : events) {
        if (!reader.take(e)) others.push_back(e);
      }
    }
    return true;
  };
  if (!read_round(1, now_ms()) || !query.kitty || !kitty_query_safe(reader.report())) {
    return reader.report();
  }
  if (write_all(out, kitty_query())) read_round(2, now_ms());
  return reader.report();
}

TextArea text_area(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  TextArea a;
  a.cols = std::min<int>(ws.ws_col, kMostCells);
  a.rows = std::min<int>(ws.ws_row, kMostCells);
  a.pixels = clamped(ws.ws_xpixel, ws.ws_ypixel);
  return a;
}

}  // namespace graphics
