// Test helper: a program on the far side of a pseudo-terminal of the
// test's own (its controlling terminal), the test playing the terminal:
// it reads what the program writes, answers it, types keys and the
// dialogue, and reaps the program's status.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace harness {

// The typical run's dialogue, one answer a line.
inline const std::vector<std::string> kFruitLines = {"Fruit", "3", "apple 10", "pear 20",
                                                     "plum 30"};

// The program on the far side of a pseudo-terminal of cols × rows cells
// (and, when given, pixels). answer() sees each new piece of output and
// returns what the terminal sends back.
class PtyRun {
  using Clock = std::chrono::steady_clock;

 public:
  // With job_control, the far side runs the program as a job of a shell
  // of its own (a process group of its own in front, so that Ctrl+Z
  // stops it), which brings it back to the front with fg half a second
  // after each stop.
  // env: more NAME=VALUE settings for the program, in place of the test's
  // own of those names (the display's are taken out of the test's own).
  // after_stop kBg: the shell continues a stopped job in the background
  // instead (bg), keeping the terminal, and lives on through a hang-up
  // without passing it on, as a shell does with a disowned job.
  // prepare: called in the program's own process just before it starts
  // (limits of its own, say); it must only make system calls.
  enum class AfterStop { kFg, kBg };
  PtyRun(const std::vector<std::string>& args, winsize size,
         std::function<std::string(const std::string&)> answer = nullptr, bool job_control = false,
         const std::vector<std::string>& env = {}, AfterStop after_stop = AfterStop::kFg,
         void (*prepare)() = nullptr)
      : answer_(std::move(answer)) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      // Nor a multiplexer the test itself may run in (TMUX, STY).
      if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") ||
          v.starts_with("SDL_VIDEODRIVER=") || v.starts_with("TERM=") || v.starts_with("TMUX=") ||
          v.starts_with("STY=")) {
        continue;
      }
      const std::string name = v.substr(0, v.find('=') + 1);
      if (!name.empty() &&
          std::ranges::any_of(env, [&](const std::string& e) { return e.starts_with(name); })) {
        continue;
      }
      envs.push_back(v);
    }
    if (std::ranges::none_of(env, [](const std::string& e) { return e.starts_with("TERM="); })) {
      envs.push_back("TERM=xterm-256color");
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    // The program starts as from a shell: a test that ignores SIGPIPE for
    // its own writes must not hand that on.
    if (pid_ == 0) signal(SIGPIPE, SIG_DFL);
    if (pid_ == 0 && job_control) shell(argv, envp, after_stop, prepare);
    if (pid_ == 0) {
      if (prepare != nullptr) prepare();
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  // The shell's part: the job in front, and fg (or bg) after each stop.
  [[noreturn]] static void shell(std::vector<char*>& argv, std::vector<char*>& envp,
                                 AfterStop after_stop, void (*prepare)()) {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      if (prepare != nullptr) prepare();
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    // Only the shell: the job keeps the disposition it was started with.
    if (after_stop == AfterStop::kBg) signal(SIGHUP, SIG_IGN);
    for (;;) {
      int raw = 0;
      if (waitpid(job, &raw, WUNTRACED) != job) _exit(126);
      if (WIFSTOPPED(raw)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
        if (after_stop == AfterStop::kFg) {
          usleep(500000);
          tcsetpgrp(STDIN_FILENO, job);
        }
        kill(-job, SIGCONT);
        continue;
      }
      _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // With job control, the program's own process (the shell's child), -1
  // once it has gone.
  pid_t job() const {
    const std::string shell = std::to_string(pid_);
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = -1;
    children >> child;
    return child;
  }
  int master() const { return master_; }

  // Reads for up to `seconds` or until done(output) holds.
  bool pump(double seconds, const std::function<bool(const std::string&)>& done) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done(out_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      for (auto& [when, bytes] : later_) {
        if (!bytes.empty() && Clock::now() >= when) type(std::exchange(bytes, std::string()));
      }
      // Not reading: a terminal that is busy, or hung.
      pollfd fd{paused_ ? -1 : master_, POLLIN, 0};  // after hang_up, -1: only a pause
      if (poll(&fd, 1, static_cast<int>(std::min<long>(left, 50))) <= 0) {
        reap();
        continue;
      }
      const std::string piece = read_output();
      if (piece.empty()) {
        reap();
        if (status_ >= 0) return done(out_);
        continue;
      }
      if (answer_) type(answer_(piece));
    }
    return true;
  }
  bool wait_for(const std::string& text, double seconds = 10) {
    return pump(seconds,
                [&](const std::string& o) { return o.find(text, mark_) != std::string::npos; });
  }
  // Typed (sent by the terminal) after `seconds`, while pumping.
  void type_later(double seconds, std::string bytes) {
    later_.push_back({Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds)),
                      std::move(bytes)});
  }
  // Stops reading the program's output (its writes block once the
  // pseudo-terminal's buffer is full), or reads again.
  void pause_reading(bool paused) { paused_ = paused; }
  void type(const std::string& bytes) {
    if (bytes.empty()) return;
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // before_last: called once the last prompt is out, before its answer.
  void dialogue(const std::function<void()>& before_last = nullptr) {
    const char* prompts[] = {"Title of chart?...", "( < 8)...", "1)...", "2)...", "3)..."};
    for (std::size_t k = 0; k < kFruitLines.size(); ++k) {
      ASSERT_TRUE(wait_for(prompts[k])) << out_;
      if (k + 1 == kFruitLines.size() && before_last) before_last();
      type(kFruitLines[k] + "\r");
    }
  }
  // The program's status once it has ended, -1 when it runs past `seconds`.
  // What it wrote just before it ended is read too: reaping it can come
  // before the last bytes are read from the terminal.
  int finish(double seconds) {
    pump(seconds, [&](const std::string&) { return reap(); });
    for (pollfd fd{master_, POLLIN, 0}; master_ >= 0 && poll(&fd, 1, 0) > 0;) {
      if (read_output().empty()) break;
    }
    return status_;
  }
  // Output from here on only.
  void mark() { mark_ = out_.size(); }
  std::string since_mark() const { return out_.substr(mark_); }
  const std::string& out() const { return out_; }
  void hang_up() {
    close(master_);
    master_ = -1;
  }

 private:
  // One read of the program's output, kept in out_; "" at its end.
  std::string read_output() {
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return {};
    out_.append(buf, static_cast<std::size_t>(n));
    return std::string(buf, static_cast<std::size_t>(n));
  }
  bool reap() {
    if (status_ >= 0) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  std::function<std::string(const std::string&)> answer_;
  std::vector<std::pair<Clock::time_point, std::string>> later_;
  bool paused_ = false;
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::size_t mark_ = 0;
  std::string out_;
};

}  // namespace harness
