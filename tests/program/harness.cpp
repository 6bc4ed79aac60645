/*
 * Starts programs for the tests, waits for them and clears up after them, then reads back or
 * redraws charts to compare. A Child keeps its output in files in a temporary folder and its
 * process group in a global slot table, which the signal handler walks if the test binary dies
 * first. run and Xvfb are built on Child, and out() and err() read those files through slurp.
 * saved_png polls through read_saved_png until read_palette_png accepts the file, while
 * draw_charts and chart_shapes run the chart code in this process and collect a result at each key
 * wait. compare then counts differing pixels.
 */
#include "tests/program/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "charts/charts.h"
#include "graphics/canvas.h"
#include "graphics/graphics.h"

extern char** environ;

namespace harness {
namespace fs = std::filesystem;

namespace {

fs::path make_temp_dir() {
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and tmpl then holds
  // the name of the folder it made.
  std::string tmpl = (fs::temp_directory_path() / "chartmaker-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    throw std::runtime_error("mkdtemp failed");
  }
  return tmpl;
}

// The process groups to kill when a signal ends the binary; 0 is a free
// slot. Atomic, as the handler reads them.
constexpr int kSlots = 64;
// Static storage starts at zero, so every slot is free before the first Child.
std::atomic<pid_t> g_groups[kSlots];

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Indexed by signal number, hence NSIG entries; only those of kEndingSignals are filled in.
struct sigaction g_previous[NSIG];

// Runs in signal context, so it keeps to async-signal-safe calls: no allocation, no locks, no
// stdio. A negative pid makes kill reach the whole group.
void kill_groups_and_end(int sig, siginfo_t* info, void*) {
  for (std::atomic<pid_t>& group : g_groups) {
    const pid_t pgid = group.load();
    if (pgid > 0) kill(-pgid, SIGKILL);
  }
  // Then what would have happened without us: a fault (si_code > 0) comes
  // again on return, now to the previous handler (the sanitizers' report);
  // a signal that was sent is sent again.
  sigaction(sig, &g_previous[sig], nullptr);
  // The signal is blocked while its own handler runs, so the raised one stays pending and is
  // delivered on return, by then to the restored handler.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

// The handlers go in once per process, whatever the number of children. A second round would store
// this handler in g_previous as its own predecessor, and restoring it would no longer end the
// binary.
void watch_ending_signals() {
  static const bool installed = [] {
    struct sigaction act {};
    act.sa_sigaction = kill_groups_and_end;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    for (int sig : kEndingSignals) sigaction(sig, &act, &g_previous[sig]);
    return true;
  }();
  (void)installed;
}

// Puts a process group where the handler finds it; returns its slot.
int watch_group(pid_t pgid) {
  watch_ending_signals();
  for (int k = 0; k < kSlots; ++k) {
    pid_t free = 0;
    // Claims the slot only if it still holds 0, so two threads starting children cannot take the
    // same one. With all 64 taken, the next child throws.
    if (g_groups[k].compare_exchange_strong(free, pgid)) return k;
  }
  throw std::runtime_error("too many process groups to watch");
}

// Setting the slot to -1 makes a second call harmless: the destructor calls this even after
// running() or wait() has given the slot back, when another Child may own it.
void unwatch_group(int& slot) {
  if (slot >= 0) g_groups[slot].store(0);
  slot = -1;
}

// An exit code of 3 stays 3, and death by SIGKILL (9) becomes 128 + 9 = 137. An ended program thus
// has a status of 0 or more, which is how the Child methods tell that it has been reaped.
int decode_status(int raw) {
  if (WIFEXITED(raw)) {
    return WEXITSTATUS(raw);
  }
  if (WIFSIGNALED(raw)) {
    return 128 + WTERMSIG(raw);
  }
  return -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const std::string& input,
             const EnvChanges& env) {
  const fs::path dir = make_temp_dir();
  out_path_ = dir / "stdout";
  err_path_ = dir / "stderr";
  int in[2];
  if (pipe(in) != 0) {
    throw std::runtime_error("pipe failed");
  }

  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    envs.emplace_back(*e);
  }
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    // The "=" belongs to the match, so that changing HOME leaves a variable such as HOMEPAGE
    // alone. The old entry goes in both cases; a change without "=" adds nothing back, which
    // unsets the name.
    std::erase_if(envs, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    if (change.find('=') != std::string::npos) {
      envs.push_back(change);
    }
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  // envp points into the strings of envs, and argv into those of args, so neither vector may
  // change from here until the fork.
  for (std::string& e : envs) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  const std::string out = out_path_.string(), err = err_path_.string();
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in[0], 0);
    dup2(o, 1);
    dup2(e, 2);
    close(in[0]);
    // The child must drop its copy of the write end, or its standard input would never reach end
    // of file.
    close(in[1]);
    close(o);
    close(e);
    setpgid(0, 0);  // its own group, so that a kill reaches what it started
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);  // the binary died before the line above
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve failed, so a program that cannot be started shows up as status 127.
    // _exit skips the exit handlers and stdio buffers copied from the test binary.
    _exit(127);
  }
  // Also here, so that the group exists before any kill of it.
  setpgid(pid_, pid_);
  watch_slot_ = watch_group(pid_);
  close(in[0]);
  // Small inputs fit the pipe; the write never waits for the reader.
  (void)signal(SIGPIPE, SIG_IGN);
  std::size_t done = 0;
  while (done < input.size()) {
    // A write may take only part of the input, so the loop goes on from done. With SIGPIPE
    // ignored, a program that has gone makes write fail, and the rest of the input is dropped.
    const ssize_t k = write(in[1], input.data() + done, input.size() - done);
    if (k <= 0) {
      break;
    }
    done += static_cast<std::size_t>(k);
  }
  // Gives the program its end of file.
  close(in[1]);
}

Child::~Child() {
  // A status still below 0 means not yet reaped. Once it has been reaped the pid may belong to
  // another process, so it must not be killed then.
  if (pid_ > 0 && status_ < 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int raw;
    waitpid(pid_, &raw, 0);
  }
  unwatch_group(watch_slot_);
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(out_path_.parent_path(), ec);
}

bool Child::running() {
  if (status_ >= 0) {
    return false;
  }
  int raw;
  // WNOHANG returns 0 while the program runs. The call that returns the pid also reaps it, so the
  // status is kept at once and later calls stop at the test above.
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = decode_status(raw);
    unwatch_group(watch_slot_);
    return false;
  }
  return true;
}

bool Child::wait(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (running()) {
    if (std::chrono::steady_clock::now() > until) {
      // Past the limit the group is killed and the program reaped here, so status() is normally
      // 137 after a false return.
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int raw;
      waitpid(pid_, &raw, 0);
      status_ = decode_status(raw);
      unwatch_group(watch_slot_);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// -noreset: by default the server resets whenever its last client
// leaves, and a reset drops every connection still in its handshake, so a
// terminal that connects just as an xdotool query ends fails with "Can't
// open display".
Xvfb::Xvfb(const std::string& path, const std::string& screen)
    : server_({path, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              "") {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until && server_.running()) {
    const std::string out = server_.out();
    // The newline shows that the number is complete: "12" could otherwise be read as "1". An
    // output of "99\n" gives ":99". If the server ends or 15 s pass first, display_ stays empty.
    if (out.find('\n') != std::string::npos) {
      display_ = ':' + out.substr(0, out.find('\n'));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Child::out() const { return slurp(out_path_); }
std::string Child::err() const { return slurp(err_path_); }

Result run(const std::vector<std::string>& args, const std::string& input, const EnvChanges& env,
           double seconds) {
  Child child(args, input, env);
  const bool ended = child.wait(seconds);
  // The output is read before child is destroyed, as its destructor removes the files. A timeout
  // gives -1 here, not the 137 that the Child holds.
  return {ended ? child.status() : -1, child.out(), child.err()};
}

TempDir::TempDir() : path_(make_temp_dir()) {}
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string chartmaker() { return std::string(BINARY_DIR) + "/chartmaker"; }

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) {
    return "";
  }
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path full = fs::path(dir) / name;
    // Empty entries, as in "/usr/bin::/bin", are skipped and not taken as the current folder.
    if (!dir.empty() && access(full.c_str(), X_OK) == 0) {
      return full.string();
    }
  }
  return "";
}

bool find_programs(const std::vector<const char*>& tools, std::map<std::string, std::string>& paths,
                   std::string& why) {
  for (const char* t : tools) {
    paths[t] = find_program(t);
    // Stops at the first missing tool, so why names just that one and the later tools are not
    // looked up.
    if (paths[t].empty()) {
      why = std::string(t) + " is not installed";
      return false;
    }
  }
  return true;
}

std::string slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool eventually(double seconds, const std::function<bool()>& done,
                std::chrono::milliseconds every) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(every);
  }
  // Asked once more after the deadline, so a condition that came true during the last sleep still
  // counts, and a limit of 0 still asks once.
  return done();
}

long wakeups(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The match must be at the start of the line, or "nonvoluntary_ctxt_switches:" would fit too.
    // The name with its colon is 24 characters long, and stol skips the blank after it.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

bool read_saved_png(const fs::path& path, graphics::Framebuffer& frame, std::string& why,
                    double seconds) {
  // Stays as the reason if the file never appears; otherwise why holds the latest failed read. A
  // file caught half written fails to read and is tried again 50 ms later.
  why = "never written";
  return eventually(
      seconds, [&] { return fs::exists(path) && read_palette_png(path, frame, why); },
      std::chrono::milliseconds(50));
}

graphics::Framebuffer saved_png(const fs::path& path) {
  graphics::Framebuffer frame(1, 1);
  std::string why;
  if (!read_saved_png(path, frame, why)) ADD_FAILURE() << path << ": " << why;
  return frame;
}

bool read_palette_png(const fs::path& path, graphics::Framebuffer& frame, std::string& why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    why = "cannot open " + path.string();
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value, so a truncated file in any
  // of the reads below ends in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    (void)std::fclose(f);
    why = "not a readable PNG: " + path.string();
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  png_colorp palette = nullptr;
  int colours = 0;
  png_get_PLTE(png, info, &palette, &colours);
  std::ostringstream problem;
  if (type != PNG_COLOR_TYPE_PALETTE || depth != 8) {
    problem << "colour type " << type << ", depth " << depth << " (want palette, 8 bits)";
  } else if (colours < graphics::kColours) {
    problem << "palette of " << colours << " colours";
  } else {
    // The size check comes first, so that this loop stays inside the file's palette. Extra entries
    // are accepted and not compared.
    for (int k = 0; k < graphics::kColours; ++k) {
      const graphics::Rgb c{palette[k].red, palette[k].green, palette[k].blue};
      if (!(c == graphics::kPalette[k])) {
        problem << "palette entry " << k << " differs; ";
      }
    }
  }
  if (!problem.str().empty()) {
    png_destroy_read_struct(&png, &info, nullptr);
    (void)std::fclose(f);
    why = path.string() + ": " + problem.str();
    return false;
  }
  frame = graphics::Framebuffer(static_cast<int>(w), static_cast<int>(h));
  // The rows point into frame itself, so libpng decodes straight into it. This relies on the check
  // above: at 8-bit palette depth, one byte is one pixel's index.
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) {
    rows[y] = frame.row(static_cast<int>(y));
  }
  png_read_image(png, rows.data());
  // Reads on to the end of the file, so one cut off after its pixels is refused as well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  (void)std::fclose(f);
  return true;
}

namespace {

// Draws both charts off screen, calling at_key at each key wait.
void run_charts(const std::vector<std::string>& labels, const std::vector<int>& values,
                const std::function<void(const graphics::Framebuffer&)>& at_key) {
  // The arrays are fixed and the loops below do not check them: at most 20 labels and 9 values
  // fit.
  char lab[20][charts::kLabelSize] = {};
  std::int16_t value[10] = {};
  std::int16_t n = static_cast<std::int16_t>(values.size()), max = 0, gd = 0, gm = 0;
  std::int32_t totval = 0;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    labels[k].copy(lab[k], sizeof lab[k] - 1);  // the rest stays 0
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Values start at index 1, and value[0] stays 0. For {30, 50, 20}, value[1] to value[3] are
    // filled, n is 3, totval 100 and max 50.
    value[k + 1] = static_cast<std::int16_t>(values[k]);
    totval += values[k];
    max = std::max<std::int16_t>(max, value[k + 1]);
  }
  graphics::use_screen(graphics::ScreenKind::kOffscreen);
  // Has to be set before the charts are drawn, since their key waits call it. It is cleared at the
  // end because the callbacks refer to local vectors of the callers.
  graphics::on_key_wait(at_key);
  graphics::initgraph(gd, gm, "*.*");
  charts::slicechart(value, n, totval, lab);
  charts::usebar(reinterpret_cast<const std::uint16_t*>(value), n, max, lab);
  graphics::closegraph();
  graphics::on_key_wait(nullptr);
}

}  // namespace

std::vector<graphics::Framebuffer> draw_charts(const std::vector<std::string>& labels,
                                               const std::vector<int>& values) {
  std::vector<graphics::Framebuffer> frames;
  run_charts(labels, values, [&](const graphics::Framebuffer& f) { frames.push_back(f); });
  return frames;
}

std::vector<graphics::DisplayList> chart_shapes(const std::vector<std::string>& labels,
                                                const std::vector<int>& values) {
  std::vector<graphics::DisplayList> lists;
  graphics::record_shapes(true);
  run_charts(labels, values, [&](const graphics::Framebuffer&) {
    // Copied during the key wait, while the canvas is still active; closegraph comes after the
    // charts.
    lists.push_back(*graphics::active_canvas()->display_list());
  });
  graphics::record_shapes(false);
  return lists;
}

Diff compare(const graphics::Framebuffer& a, const graphics::Framebuffer& b) {
  Diff d;
  if (a.width() != b.width() || a.height() != b.height()) {
    // Sizes that differ give -1, not 0, so a test for a count of 0 fails for them too.
    d.count = -1;
    return d;
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        // Only the first difference in row order sets the place: with (5, 0) and (2, 1) differing,
        // count is 2 and the place is (5, 0).
        if (d.count++ == 0) {
          d.x = x;
          d.y = y;
        }
      }
    }
  }
  return d;
}

}  // namespace harness
