// The displays the environment names, found out before SDL: a display
// that takes the connection and never answers it in full is treated like
// no display (after the stated limit, with a message naming it), and a
// display that names no server costs no load of SDL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/screens/window/display_probe.h"
#include "tests/program/harness.h"

namespace {
namespace fs = std::filesystem;

const std::string kTypical = "Fruit\n3\napple 10\npear 20\nplum 30\n";

// A socket that listens and answers every connection with `answer`, then
// stalls: it reads nothing and keeps the connection open. With no answer
// it never accepts at all; the kernel completes the connections anyway.
class StallingSocket {
 public:
  // abstract: Linux's abstract namespace (as X servers use), else a file.
  StallingSocket(const std::string& name, bool abstract, const std::string& answer = "") {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t at = abstract ? 1 : 0;
    std::memcpy(address.sun_path + at, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() +
                                               (abstract ? 0 : 1));
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
          listen(fd_, 8) == 0 && pipe2(stop_, O_CLOEXEC) == 0;
    if (ok_ && !answer.empty()) {
      server_ = std::thread([this, answer] {
        std::vector<int> held;
        for (;;) {
          pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
          if (poll(p, 2, -1) < 0 || p[1].revents != 0) break;
          const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c < 0) continue;
          held.push_back(c);
          if (send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) continue;
        }
        for (int c : held) close(c);
      });
    }
  }
  ~StallingSocket() {
    if (server_.joinable()) {
      [[maybe_unused]] const ssize_t n = write(stop_[1], "x", 1);
      server_.join();
    }
    for (int fd : {fd_, stop_[0], stop_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  StallingSocket(const StallingSocket&) = delete;
  StallingSocket& operator=(const StallingSocket&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  bool ok_ = false;
  std::thread server_;
};

// Bytes in this machine's order, as the probe asks an X server for them
// and as Wayland always has them.
std::string native(std::initializer_list<std::uint32_t> words, std::size_t keep) {
  std::string out;
  for (std::uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), sizeof w);
  return out.substr(0, keep);
}

// The first of eight display numbers no test server uses (X servers take
// the low ones), and no other test process: each has its own eight.
int quiet_display_number() { return 10000 + 8 * static_cast<int>(getpid() % 5000); }

std::string limit_text() {
  return std::to_string(graphics::kDisplayAnswerLimit.count() / 1000) + " s";
}

// Each kind of display, silent or stalled part of the way through its
// answer: the run goes on as without a display (here off screen, saving),
// and says which display did not answer. Xlib and libwayland, once they
// have a first byte, would wait for the rest for ever.
TEST(SilentDisplay, IsTreatedAsNoDisplayAndNamed) {
  harness::TempDir dir;
  const fs::path runtime = dir.path() / "run";
  fs::create_directory(runtime);
  const std::string silent = "took the connection but did not answer within " + limit_text();
  const std::string stalled = "began to answer but did not finish within " + limit_text();
  // An X setup reply's first 8 bytes: success, protocol 11.0, and 25 more
  // units of four bytes to come.
  const std::string x_header = native({0x000b0001, 0x00190000}, 8);
  // The sync's callback (object 2) done: its header without the serial.
  const std::string wayland_header = native({2, 12u << 16, 1}, 8);
  struct Case {
    const char* name;
    bool x11;  // else Wayland
    std::string answer;
    const std::string& says;
  };
  const Case cases[] = {
      {"X11 silent", true, "", silent},
      {"X11 one byte", true, "\x01", stalled},
      {"X11 the reply's header", true, x_header, stalled},
      {"Wayland silent", false, "", silent},
      {"Wayland one byte", false, "\x02", stalled},
      {"Wayland the event's header", false, wayland_header, stalled},
  };
  int number = quiet_display_number() + 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string x_display = ':' + std::to_string(number++);
    const std::string socket_name = "wayland-" + std::to_string(number);
    const std::unique_ptr<StallingSocket> display =
        c.x11 ? std::make_unique<StallingSocket>("/tmp/.X11-unix/X" + x_display.substr(1), true,
                                                 c.answer)
              : std::make_unique<StallingSocket>((runtime / socket_name).string(), false, c.answer);
    ASSERT_TRUE(display->ok()) << "cannot listen as the display";
    const std::string what = c.x11 ? "the X server at DISPLAY=" + x_display
                                   : "the compositor at WAYLAND_DISPLAY=" + socket_name;
    harness::EnvChanges env = {"SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + runtime.string()};
    if (c.x11) {
      env.insert(env.end(), {"DISPLAY=" + x_display, "WAYLAND_DISPLAY"});
    } else {
      env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY=" + socket_name});
    }
    const fs::path out = dir.path() / c.name;
    const harness::Result r =
        harness::run({harness::chartmaker(), "--save", out.string()}, kTypical, env, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(what + " " + c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("drawing off screen"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out / "pie.png") && fs::exists(out / "bar.png"));
  }
}

// DISPLAY naming no server: found out from its socket, without loading
// SDL (nor the libraries it pulls in). The dynamic loader's own trace
// shows every library loaded.
TEST(AbsentDisplay, LoadsNoSdl) {
  harness::TempDir dir;
  const std::string display = ':' + std::to_string(quiet_display_number() + 1);
  const harness::Result r = harness::run(
      {harness::chartmaker(), "--save", (dir.path() / "charts").string()}, kTypical,
      {"DISPLAY=" + display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LD_DEBUG=files"}, 30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no X server at DISPLAY=" + display), std::string::npos) << r.err;
  ASSERT_NE(r.err.find("file=libstdc++"), std::string::npos) << "no loader trace:\n" << r.err;
  EXPECT_EQ(r.err.find("libSDL2"), std::string::npos) << "SDL was loaded";
  EXPECT_EQ(r.err.find("libX11"), std::string::npos) << "libX11 was loaded";
}

// The message names where it looked: the local socket, and TCP only for a
// display number that has a port (6000 + N, up to 65535).
TEST(AbsentDisplay, NamesOnlyPlacesThatExist) {
  const struct {
    const char* display;
    bool tcp;
  } rows[] = {{":5999", true}, {":59535", true}, {":59536", false}, {":99999", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.display);
    const harness::Result r = harness::run(
        {harness::chartmaker()}, kTypical,
        {std::string("DISPLAY=") + row.display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("/tmp/.X11-unix/X") + (row.display + 1)), std::string::npos)
        << r.err;
    const std::string port = "localhost port " + std::to_string(6000 + std::atoi(row.display + 1));
    EXPECT_EQ(r.err.find(port) != std::string::npos, row.tcp) << r.err;
  }
}

}  // namespace
