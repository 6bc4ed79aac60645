#include "graphics/screens/window/display_probe.h"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "graphics/lazy_library.h"

namespace graphics {
namespace {

using Clock = std::chrono::steady_clock;

std::string seconds(std::chrono::milliseconds limit) {
  const long ms = static_cast<long>(limit.count());
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// A socket descriptor closed on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

int milliseconds_left(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the descriptor to be ready for `events` until the deadline;
// false on timeout or error.
bool wait_for(int fd, short events, Clock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, milliseconds_left(until));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Connects without blocking past the deadline. -1 with errno set on
// failure (ETIMEDOUT when the deadline passed).
int connect_by(int family, const sockaddr* address, socklen_t length, Clock::time_point until) {
  Fd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return -1;
  if (::connect(fd.get(), address, length) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return -1;
    if (!wait_for(fd.get(), POLLOUT, until)) {
      errno = ETIMEDOUT;
      return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      errno = error != 0 ? error : errno;
      return -1;
    }
  }
  return fd.release();
}

int connect_unix(const std::string& path, bool abstract, Clock::time_point until) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t at = abstract ? 1 : 0;
  if (path.size() + at >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path + at, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() +
                                             (abstract ? 0 : 1));
  return connect_by(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, until);
}

// How much of an answer has come: a display that sends part of it and
// then stalls would hold its client (Xlib, libwayland) for ever, as one
// that sends nothing would.
enum class Answer { kPart, kWhole };
using AnswerCheck = Answer (*)(std::span<const std::uint8_t> received);

// Sends the request, then reads until check finds the answer whole.
// began: whether any byte of it came.
DisplayProbe ask(int fd, const void* request, std::size_t size, AnswerCheck check,
                 Clock::time_point until, bool& began) {
  const auto* bytes = static_cast<const std::uint8_t*>(request);
  began = false;
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLOUT, until)) return DisplayProbe::kSilent;
    } else {
      return DisplayProbe::kAbsent;
    }
  }
  std::vector<std::uint8_t> answer;
  for (;;) {
    if (!wait_for(fd, POLLIN, until)) return DisplayProbe::kSilent;
    std::uint8_t buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return DisplayProbe::kAbsent;
    began = true;
    answer.insert(answer.end(), buffer, buffer + n);
    if (check(answer) == Answer::kWhole) return DisplayProbe::kAnswered;
  }
}

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, &bytes[at], 2);
  return v;
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, &bytes[at], 4);
  return v;
}

// X11's setup reply, in the byte order we asked for: 8 bytes, the last two
// the length of the rest in units of four bytes, whatever its status
// (success, failure, authenticate).
Answer x11_whole(std::span<const std::uint8_t> received) {
  if (received.size() < 8) return Answer::kPart;
  return received.size() >= 8 + 4 * std::size_t{read16(received, 6)} ? Answer::kWhole
                                                                     : Answer::kPart;
}

// Wayland's events up to the sync's callback (object 2) done, or an error
// on the display (object 1, event 0). Each event: the object, then its
// size (16 high bits, header included) and its opcode. One too short to be
// an event ends the reading: what a compositor means by it is SDL's to find.
Answer wayland_whole(std::span<const std::uint8_t> received) {
  std::size_t at = 0;
  while (at + 8 <= received.size()) {
    const std::uint32_t object = read32(received, at), word = read32(received, at + 4);
    const std::size_t length = word >> 16;
    const std::uint32_t opcode = word & 0xffff;
    if (length < 8) return Answer::kWhole;
    if (at + length > received.size()) return Answer::kPart;
    if ((object == 2 && opcode == 0) || (object == 1 && opcode == 0)) return Answer::kWhole;
    at += length;
  }
  return Answer::kPart;
}

struct Xau {
  decltype(&XauGetBestAuthByAddr) get_best_auth = nullptr;
  decltype(&XauDisposeAuth) dispose = nullptr;
};

constexpr LazySymbol<Xau> kXauSymbols[] = {
    lazy_symbol<&Xau::get_best_auth>("XauGetBestAuthByAddr"),
    lazy_symbol<&Xau::dispose>("XauDisposeAuth"),
};

// The X connection setup for display `number`, in our byte order, with the
// cookie that Xlib would send: a server that wants one (or ssh's X11
// forwarding) would otherwise refuse, or complain on the user's terminal.
std::vector<std::uint8_t> x11_setup(const std::string& number, bool local) {
  std::string name, data;
  // libXau is tiny and only needed here, with a display named.
  static LazyLibrary<Xau> library("libXau.so.6", kXauSymbols);
  const Xau* xau = library.get();
  char host[256] = {};
  if (xau != nullptr && local && gethostname(host, sizeof host - 1) == 0) {
    char cookie[] = "MIT-MAGIC-COOKIE-1";
    char* types[] = {cookie};
    const int lengths[] = {static_cast<int>(sizeof cookie - 1)};
    if (Xauth* auth =
            xau->get_best_auth(FamilyLocal, static_cast<int>(std::strlen(host)), host,
                               static_cast<int>(number.size()), number.c_str(), 1, types, lengths);
        auth != nullptr) {
      name.assign(auth->name, auth->name_length);
      data.assign(auth->data, auth->data_length);
      xau->dispose(auth);
    }
  }
  // A 12-byte header, then the name and the data, each zero-padded to a
  // multiple of four bytes.
  const auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
  const std::size_t name_at = 12, data_at = name_at + padded(name.size());
  std::vector<std::uint8_t> setup(data_at + padded(data.size()));
  const bool little = std::endian::native == std::endian::little;
  setup[0] = little ? 'l' : 'B';
  const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&setup[at], &v, 2); };
  put16(2, 11);  // protocol 11.0
  put16(4, 0);
  put16(6, static_cast<std::uint16_t>(name.size()));
  put16(8, static_cast<std::uint16_t>(data.size()));
  std::copy(name.begin(), name.end(), setup.begin() + name_at);
  std::copy(data.begin(), data.end(), setup.begin() + data_at);
  return setup;
}

DisplayProbe answer_or_silence(int fd, const std::vector<std::uint8_t>& request, AnswerCheck check,
                               Clock::time_point until, std::chrono::milliseconds limit,
                               const std::string& what, std::string& why) {
  bool began = false;
  const DisplayProbe result = ask(fd, request.data(), request.size(), check, until, began);
  if (result == DisplayProbe::kSilent) {
    why = what +
          (began ? " began to answer but did not finish within "
                 : " took the connection but did not answer within ") +
          seconds(limit);
  } else if (result == DisplayProbe::kAbsent) {
    why = what + (began ? " closed the connection in the middle of its answer"
                        : " closed the connection without an answer");
  }
  return result;
}

}  // namespace

DisplayProbe probe_x11(const std::string& display, std::chrono::milliseconds limit,
                       std::string& why, int* held) {
  const Clock::time_point until = Clock::now() + limit;
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return DisplayProbe::kUnknown;
  const std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      number.size() > 5 || host.find('/') != std::string::npos ||
      (colon > 0 && display[colon - 1] == ':')) {
    return DisplayProbe::kUnknown;  // DECnet, a path, or a form Xlib alone knows
  }
  const bool local = host.empty() || host == "unix";
  const std::string what = "the X server at DISPLAY=" + display;
  Fd fd;
  std::string tried;
  int error = 0;
  if (local) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    fd.reset(connect_unix(path, true, until));
    if (fd.get() < 0) fd.reset(connect_unix(path, false, until));
    error = errno;
    tried = path;
  }
  // As Xlib does for ":N" too: TCP on the same host when no socket is; a
  // display number past the last port has none to try.
  const long port = 6000 + std::strtol(number.c_str(), nullptr, 10);
  if (fd.get() < 0 && host != "unix" && port <= 65535) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string name = host.empty() ? "localhost" : host;
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
      for (addrinfo* a = found; a != nullptr && fd.get() < 0; a = a->ai_next) {
        fd.reset(connect_by(a->ai_family, a->ai_addr, a->ai_addrlen, until));
        if (fd.get() < 0 && error != ETIMEDOUT) error = errno;
      }
      freeaddrinfo(found);
    }
    tried += (tried.empty() ? "" : " nor ") + name + " port " + std::to_string(port);
  }
  if (fd.get() < 0) {
    why = error == ETIMEDOUT ? what + " did not take the connection within " + seconds(limit)
                             : "no X server at DISPLAY=" + display + " (nothing at " + tried + ")";
    return error == ETIMEDOUT ? DisplayProbe::kSilent : DisplayProbe::kAbsent;
  }
  const DisplayProbe result =
      answer_or_silence(fd.get(), x11_setup(number, local || host == "localhost"), x11_whole, until,
                        limit, what, why);
  if (held != nullptr && result == DisplayProbe::kAnswered) *held = fd.release();
  return result;
}

DisplayProbe probe_wayland(const std::string& name, std::chrono::milliseconds limit,
                           std::string& why) {
  const Clock::time_point until = Clock::now() + limit;
  std::string path = name;
  if (name.empty() || name[0] != '/') {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir == '\0') {
      why = "WAYLAND_DISPLAY=" + name + " names a socket in XDG_RUNTIME_DIR, which is not set";
      return DisplayProbe::kAbsent;
    }
    path = std::string(dir) + "/" + name;
  }
  const std::string what = "the compositor at WAYLAND_DISPLAY=" + name;
  Fd fd(connect_unix(path, false, until));
  if (fd.get() < 0) {
    const int error = errno;
    why = error == ETIMEDOUT ? what + " did not take the connection within " + seconds(limit)
                             : "no compositor at WAYLAND_DISPLAY=" + name + " (" + path + ": " +
                                   std::strerror(error) + ")";
    return error == ETIMEDOUT ? DisplayProbe::kSilent : DisplayProbe::kAbsent;
  }
  // wl_display.sync (object 1, request 0, 12 bytes) making callback 2:
  // every compositor answers it with the callback's done event.
  const std::uint32_t sync[3] = {1, 12u << 16, 2};
  std::vector<std::uint8_t> request(sizeof sync);
  std::memcpy(request.data(), sync, sizeof sync);
  return answer_or_silence(fd.get(), request, wayland_whole, until, limit, what, why);
}

}  // namespace graphics
