// Runs one program once and prints what it cost, on one line:
//
//   measure exec [--stdin FILE] -- PROGRAM ARGS...
//     wall seconds, CPU seconds (user + system), peak RSS in KiB, exit status
//
//   measure window [--stdin FILE] [--idle SECONDS] -- PROGRAM ARGS...
//     seconds from launch until the program's first window shows a
//     non-black pixel at its centre on the X display, peak RSS in KiB, and
//     the CPU seconds the program used in the following idle interval
//     (0 without --idle), and that window's width and height. The program
//     is then sent SIGTERM.
//
//   measure sway --size WxH [--stdin FILE] -- PROGRAM ARGS...
//     the same on the sway that SWAYSOCK names (native Wayland): seconds
//     from launch until the program commits its first frame of W x H (the
//     tile sway gives it, taken from libwayland's trace, WAYLAND_DEBUG),
//     peak RSS in KiB, and seconds until sway mapped the window (at its
//     first frame, of the size it chose before sway tiled it).
//
// The program's standard output goes to /dev/null; its input comes from
// FILE or /dev/null. Times come from CLOCK_MONOTONIC and wait4's rusage;
// the idle CPU time from the scheduler's per-thread run times, which are
// exact to the nanosecond rather than to the clock tick.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: measure exec [--stdin FILE] -- PROGRAM ARGS...\n"
               "       measure window [--stdin FILE] [--idle SECONDS] -- PROGRAM ARGS...\n"
               "       measure sway --size WxH [--stdin FILE] -- PROGRAM ARGS...\n");
  std::exit(2);
}

// Starts argv with input (or nothing) on its standard input and its
// output thrown away; its standard error goes to err where err >= 0.
pid_t launch(char** argv, const char* input, int err = -1) {
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    const int in = open(input ? input : "/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    close(in);
    close(out);
    execvp(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  return pid;
}

// Sum of the run times of every thread of pid, in seconds.
double run_time(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  double total = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) total += static_cast<double>(ns) * 1e-9;
    std::fclose(f);
  }
  closedir(d);
  return total;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// True once window shows a non-black pixel at its centre; size is set to
// the window's.
bool shows_frame(Display* display, Window window, int (&size)[2]) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(display, window, &attrs) || attrs.map_state != IsViewable) return false;
  size[0] = attrs.width;
  size[1] = attrs.height;
  XImage* image =
      XGetImage(display, window, attrs.width / 2, attrs.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel != 0;
}

// Ends the program (SIGTERM, then SIGKILL after 5 s) and reaps it.
void end(pid_t pid, int& status, rusage& usage) {
  kill(pid, SIGTERM);
  const double deadline = now() + 5;
  while (wait4(pid, &status, WNOHANG, &usage) != pid) {
    if (now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// One message of sway's IPC (i3's): "i3-ipc", length, type, payload.
bool ipc_send(int fd, std::uint32_t type, const std::string& payload) {
  std::string message = "i3-ipc";
  const std::uint32_t head[2] = {static_cast<std::uint32_t>(payload.size()), type};
  message.append(reinterpret_cast<const char*>(head), sizeof head);
  message += payload;
  return write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
}

bool read_all(int fd, char* to, std::size_t n) {
  while (n > 0) {
    const ssize_t got = read(fd, to, n);
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool ipc_receive(int fd, std::uint32_t& type, std::string& payload) {
  char head[14];
  if (!read_all(fd, head, sizeof head)) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, head + 6, 4);
  std::memcpy(&type, head + 10, 4);
  payload.assign(length, '\0');
  return read_all(fd, payload.data(), length);
}

// libwayland's trace stamps each message with CLOCK_REALTIME in
// microseconds cut to 32 bits (printed as milliseconds with three
// decimals), so stamps are compared modulo 2^32 us (71 minutes).
std::uint32_t trace_us(const timespec& ts) {
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(ts.tv_sec) * 1000000 +
                                    static_cast<unsigned long long>(ts.tv_nsec) / 1000);
}

int measure_sway(char** argv, const char* input, int want_w, int want_h) {
  const char* path = std::getenv("SWAYSOCK");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path == nullptr || std::strlen(path) >= sizeof address.sun_path) {
    std::fprintf(stderr, "measure: SWAYSOCK names no socket\n");
    return 1;
  }
  std::strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "measure: cannot reach sway at %s\n", path);
    return 1;
  }
  constexpr std::uint32_t kSubscribe = 2, kWindowEvent = 0x80000003;
  std::uint32_t type = 0;
  std::string payload;
  if (!ipc_send(fd, kSubscribe, "[\"window\"]") || !ipc_receive(fd, type, payload) ||
      payload.find("true") == std::string::npos) {
    std::fprintf(stderr, "measure: sway refused the subscription\n");
    return 1;
  }
  // The program's libwayland trace on a pipe: its commit of a buffer of
  // the window's size is the first frame at that size.
  int trace[2];
  if (pipe2(trace, O_CLOEXEC) != 0) return 1;
  setenv("WAYLAND_DEBUG", "client", 1);
  timespec launched{};
  clock_gettime(CLOCK_REALTIME, &launched);
  const double start = now();
  const pid_t pid = launch(argv, input, trace[1]);
  close(trace[1]);
  unsetenv("WAYLAND_DEBUG");
  double mapped = -1, frame = -1;
  std::string lines;
  std::string last_size;                                     // of the buffer last attached, "W, H"
  std::vector<std::pair<std::string, std::string>> buffers;  // id, "W, H"
  const std::string want = std::to_string(want_w) + ", " + std::to_string(want_h) + ",";
  while ((mapped < 0 || frame < 0) && now() - start < 30) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {trace[0], POLLIN, 0}};
    if (poll(fds, 2, 1000) <= 0) continue;
    if ((fds[0].revents & POLLIN) != 0) {
      if (!ipc_receive(fd, type, payload)) break;
      if (mapped < 0 && type == kWindowEvent &&
          (payload.find("\"change\": \"new\"") != std::string::npos ||
           payload.find("\"change\":\"new\"") != std::string::npos)) {
        mapped = now() - start;
      }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buf[65536];
      const ssize_t n = read(trace[0], buf, sizeof buf);
      if (n <= 0) break;
      lines.append(buf, static_cast<std::size_t>(n));
      for (std::size_t eol; frame < 0 && (eol = lines.find('\n')) != std::string::npos;
           lines.erase(0, eol + 1)) {
        const std::string line = lines.substr(0, eol);
        if (const std::size_t at = line.find("new id wl_buffer@"); at != std::string::npos) {
          const std::size_t id_end = line.find(',', at);
          buffers.emplace_back(line.substr(at + 7, id_end - at - 7), line.substr(id_end + 5));
        } else if (const std::size_t at = line.find(".attach(wl_buffer@");
                   at != std::string::npos) {
          const std::string id = line.substr(at + 8, line.find(',', at) - at - 8);
          for (const auto& [bid, size] : buffers) {
            if (bid == id) last_size = size;
          }
        } else if (line.find(".commit()") != std::string::npos && last_size.rfind(want, 0) == 0) {
          unsigned ms = 0, frac = 0;
          if (std::sscanf(line.c_str(), "[%u.%u]", &ms, &frac) == 2) {
            const std::uint32_t stamp = ms * 1000 + frac;
            frame =
                static_cast<double>(static_cast<std::uint32_t>(stamp - trace_us(launched))) / 1e6;
          }
        }
      }
    }
  }
  close(fd);
  int status = 0;
  rusage usage{};
  end(pid, status, usage);
  close(trace[0]);
  if (mapped < 0 || frame < 0) {
    std::fprintf(stderr, "measure: %s showed no %dx%d frame\n", argv[0], want_w, want_h);
    return 1;
  }
  std::printf("%.6f %ld %.6f\n", frame, usage.ru_maxrss, mapped);
  return 0;
}

int measure_exec(char** argv, const char* input) {
  const double start = now();
  const pid_t pid = launch(argv, input);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 1;
  }
  const double wall = now() - start;
  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, code);
  return 0;
}

int measure_window(char** argv, const char* input, double idle) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "measure: cannot open the X display\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_errors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = now();
  const pid_t pid = launch(argv, input);
  std::vector<Window> mapped;
  double frame = -1;
  int size[2] = {0, 0};
  int status = 0;
  rusage usage{};
  bool exited = false;
  while (frame < 0) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) mapped.push_back(event.xmap.window);
    }
    for (Window w : mapped) {
      if (shows_frame(display, w, size)) {
        frame = now() - start;
        break;
      }
    }
    if (frame >= 0) break;
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      exited = true;
      break;
    }
    if (now() - start > 30) break;
    timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
  double idle_cpu = 0;
  if (frame >= 0 && idle > 0) {
    const double before = run_time(pid);
    timespec wait{static_cast<time_t>(idle),
                  static_cast<long>((idle - static_cast<double>(static_cast<time_t>(idle))) * 1e9)};
    nanosleep(&wait, nullptr);
    idle_cpu = run_time(pid) - before;
  }
  if (!exited) end(pid, status, usage);
  XCloseDisplay(display);
  if (frame < 0) {
    std::fprintf(stderr, "measure: %s showed no frame\n", argv[0]);
    return 1;
  }
  std::printf("%.6f %ld %.6f %d %d\n", frame, usage.ru_maxrss, idle_cpu, size[0], size[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string mode = argv[1];
  const char* input = nullptr;
  double idle = 0;
  int size_w = 0, size_h = 0;
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--stdin") == 0 && i + 1 < argc) {
      input = argv[++i];
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
      idle = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &size_w, &size_h) != 2) usage();
    } else {
      usage();
    }
  }
  if (i + 1 >= argc) usage();
  char** program = argv + i + 1;
  if (mode == "exec") return measure_exec(program, input);
  if (mode == "window") return measure_window(program, input, idle);
  if (mode == "sway") return measure_sway(program, input, size_w, size_h);
  usage();
}
