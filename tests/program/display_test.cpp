// The displays the environment names, found out before SDL: a display
// that takes the connection and never answers is treated like no display
// (after the stated limit, with a message naming it), and a display that
// names no server costs no load of SDL.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/screens/window/display_probe.h"
#include "tests/program/harness.h"

namespace {
namespace fs = std::filesystem;

const std::string kTypical = "Fruit\n3\napple 10\npear 20\nplum 30\n";

// A socket that listens and never accepts or reads: the kernel completes
// every connection, and nothing ever answers.
class SilentSocket {
 public:
  // abstract: Linux's abstract namespace (as X servers use), else a file.
  SilentSocket(const std::string& name, bool abstract) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t at = abstract ? 1 : 0;
    std::memcpy(address.sun_path + at, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() +
                                               (abstract ? 0 : 1));
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
          listen(fd_, 8) == 0;
  }
  ~SilentSocket() {
    if (fd_ >= 0) close(fd_);
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// A display number no test server uses: X servers take the low ones.
int quiet_display_number() { return 7000 + static_cast<int>(getpid() % 2000); }

std::string limit_text() {
  return std::to_string(graphics::kDisplayAnswerLimit.count() / 1000) + " s";
}

// Each kind of display, silent: the run goes on as without a display
// (here off screen, saving), and says which display did not answer.
TEST(SilentDisplay, IsTreatedAsNoDisplayAndNamed) {
  harness::TempDir dir;
  const std::string x_display = ':' + std::to_string(quiet_display_number());
  SilentSocket x_server("/tmp/.X11-unix/X" + x_display.substr(1), true);
  ASSERT_TRUE(x_server.ok()) << "cannot listen as display " << x_display;
  const fs::path runtime = dir.path() / "run";
  fs::create_directory(runtime);
  SilentSocket compositor((runtime / "wayland-silent").string(), false);
  ASSERT_TRUE(compositor.ok());

  struct Case {
    const char* name;
    harness::EnvChanges env;
    std::string says;
  };
  const Case cases[] = {
      {"X11",
       {"DISPLAY=" + x_display, "WAYLAND_DISPLAY"},
       "the X server at DISPLAY=" + x_display + " took the connection but did not answer within " +
           limit_text()},
      {"Wayland",
       {"DISPLAY", "WAYLAND_DISPLAY=wayland-silent", "XDG_RUNTIME_DIR=" + runtime.string()},
       "the compositor at WAYLAND_DISPLAY=wayland-silent took the connection but did not answer "
       "within " +
           limit_text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / c.name;
    harness::EnvChanges env = c.env;
    env.push_back("SDL_VIDEODRIVER");
    const harness::Result r =
        harness::run({harness::chartmaker(), "--save", out.string()}, kTypical, env, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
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
  ASSERT_NE(r.err.find("file=libpng"), std::string::npos) << "no loader trace:\n" << r.err;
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
