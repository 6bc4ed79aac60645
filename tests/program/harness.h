// What the whole-program tests share: starting programs with piped input
// and a time limit, temporary folders, reading the saved PNGs back, and
// drawing the charts in-process for comparison.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/displaylist.h"
#include "graphics/framebuffer.h"

namespace harness {

// Environment changes for a child: "NAME=value" sets, "NAME" unsets.
using EnvChanges = std::vector<std::string>;

// A started program. Its standard input is a pipe that gets `input` and is
// then closed; standard output and error go to files read at the end. It
// runs in a process group of its own, so that what it starts goes with it:
// the group is killed when the Child is destroyed while it runs, or when a
// signal ends the test binary (SIGTERM, SIGINT, SIGHUP, SIGQUIT) or it
// crashes; should the binary die of SIGKILL, the kernel kills the program
// itself (PR_SET_PDEATHSIG).
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& input, const EnvChanges& env = {});
  ~Child();  // kills the program if it is still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits up to `seconds`; false on timeout (the program is then killed).
  bool wait(double seconds);
  bool running();
  pid_t pid() const { return pid_; }
  // After wait: the exit code, or 128 + signal.
  int status() const { return status_; }
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::filesystem::path out_path_, err_path_;
  int watch_slot_ = -1;  // while it runs: where the signal handler finds its group
};

// A private X server: Xvfb on a display number of its own choosing, which
// it writes to its standard output once it accepts clients (-displayfd),
// so that parallel tests never share a display.
class Xvfb {
 public:
  // Starts the Xvfb at `path` with one screen (WxHxDEPTH) and waits for it.
  Xvfb(const std::string& path, const std::string& screen);
  // ":N", or "" when the server did not start; err() then says why.
  const std::string& display() const { return display_; }
  std::string err() const { return server_.err(); }

 private:
  Child server_;
  std::string display_;
};

// Runs a program to the end (killed after `seconds`); returns its status,
// or -1 on timeout.
struct Result {
  int status;
  std::string out, err;
};
Result run(const std::vector<std::string>& args, const std::string& input,
           const EnvChanges& env = {}, double seconds = 60);

// A fresh folder under the temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The built chartmaker.
std::string chartmaker();

// The full path of a program on PATH, or "" when there is none.
std::string find_program(const std::string& name);

// Finds each tool into paths[tool]; false when one is not there, with why
// ("TOOL is not installed") for the test's skip.
bool find_programs(const std::vector<const char*>& tools, std::map<std::string, std::string>& paths,
                   std::string& why);

// A file's whole contents ("" when it cannot be read).
std::string slurp(const std::filesystem::path& path);

// Whether done() holds within `seconds`, asked every `every` meanwhile.
bool eventually(double seconds, const std::function<bool()>& done,
                std::chrono::milliseconds every = std::chrono::milliseconds(100));

// How often the process has slept and woken (voluntary context switches),
// or -1 when it cannot be read: a wait that sleeps adds none by itself.
long wakeups(pid_t pid);

// Reads a palette PNG of 8-bit indices back into a framebuffer; on failure
// returns false and says why. Also checks the palette is the 16 colours.
bool read_palette_png(const std::filesystem::path& path, graphics::Framebuffer& frame,
                      std::string& why);

// The same for a PNG a running program is to save: waits up to `seconds`
// for the file to exist and read whole.
bool read_saved_png(const std::filesystem::path& path, graphics::Framebuffer& frame,
                    std::string& why, double seconds = 15);

// read_saved_png's frame, a test failure that names the path and why when
// it cannot be read (a 1 x 1 frame then).
graphics::Framebuffer saved_png(const std::filesystem::path& path);

// The two screens that the charts draw for these data, drawn off screen in
// this process: {pie, bar}. labels[0] is the title.
std::vector<graphics::Framebuffer> draw_charts(const std::vector<std::string>& labels,
                                               const std::vector<int>& values);

// The same screens' shapes, as the canvas keeps them for the SVG writer.
std::vector<graphics::DisplayList> chart_shapes(const std::vector<std::string>& labels,
                                                const std::vector<int>& values);

// Number of pixels that differ, and the first one.
struct Diff {
  long count = 0;
  int x = -1, y = -1;
};
Diff compare(const graphics::Framebuffer& a, const graphics::Framebuffer& b);

}  // namespace harness
