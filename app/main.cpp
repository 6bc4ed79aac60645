// The chart maker: read the chart data on the console (or from a CSV file),
// then show them as a pie chart and, after a key, as a bar chart; a second
// key ends.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/csv.h"
#include "app/dialogue.h"
#include "app/options.h"
#include "app/saver.h"
#include "charts/charts.h"
#include "graphics/formats/atomic_file.h"
#include "graphics/formats/format.h"
#include "graphics/graphics.h"
#include "graphics/input/signals.h"
#include "graphics/screens/screens.h"

namespace {

// The chart data, filled in by the dialogue and lent to the charts.
struct ChartData {
  char lab[dialogue::kSlots][charts::kLabelSize];
  std::int16_t value[dialogue::kValues] = {};
  std::int16_t n = 0;
  std::int32_t totval = 0;
  std::int16_t max = 0;
};

// One message line on standard error. What it quotes (an argument, a
// folder's name, a display's) came from the user or the environment, so
// its control characters, line breaks included, are shown as escapes, as
// the dialogue's remarks show them: nothing quoted can start a line of its
// own that reads as another message.
//
// A line said while the terminal screen covers the terminal would be wiped
// by the next frame and dropped with the alternate screen: it is kept, and
// said again once the screen is put away (say_kept_again).
std::vector<std::string> g_kept;

void say(std::string_view line) {
  std::string shown = "chartmaker: " + dialogue::visible(line) + "\n";
  std::cerr << shown;
  if (graphics::screen_covers_terminal() && isatty(STDERR_FILENO) == 1) {
    g_kept.push_back(std::move(shown));
  }
}

// After the screen is put away: the kept lines, in order, once each.
void say_kept_again() {
  for (const std::string& shown : g_kept) std::cerr << shown;
  g_kept.clear();
}

// The screen put away, and what it hid said again.
void close_screen() {
  graphics::closegraph();
  say_kept_again();
}

// Set when standard output was closed at start-up and /dev/null stands in.
bool stdout_was_closed = false;

// Descriptors 0-2 that the caller left closed are opened on /dev/null, so
// that nothing the program opens later (the X connection, a PNG) takes
// their place and gets the prompts written into it.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, those below being open.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(1);
    if (fd == 1) stdout_was_closed = true;
  }
}

// At exit, however the program ends (the window's close button too): the
// dialogue must have reached standard output, else a full disk would go
// unnoticed with status 0. As coreutils' close_stdout does, a failed flush
// or close is reported and the status becomes 1; so is a standard output
// that was closed. A closed pipe never gets here: the write itself raises
// SIGPIPE, as for any other tool.
void close_stdout() {
  errno = 0;
  int error = std::fflush(stdout) != 0 ? errno : 0;
  const bool failed = error != 0 || std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && error == 0) error = errno;
  if (stdout_was_closed && error == 0) error = EBADF;
  if (failed || error != 0) {
    std::fprintf(stderr, "chartmaker: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    std::_Exit(1);
  }
}

// Ends the program once its work is done: the streams are flushed and
// standard output closed (and checked), then the process ends without the
// teardown nothing needs (destructors, freeing memory the kernel takes back
// anyway). The sanitizer build takes the normal exit, so that leak checking
// still sees everything.
[[noreturn]] void finish(int status) {
  std::cout.flush();
  std::cerr.flush();
#if defined(__SANITIZE_ADDRESS__)
  std::exit(status);
#else
  close_stdout();
  std::fflush(stderr);
  std::_Exit(status);
#endif
}

// Reads --data's file into data, titled by --title or the file's name.
// False, said why, when it cannot be read or is not good. Its remarks (a
// label shortened) are said as the dialogue says them.
bool read_data(const options::Options& opt, ChartData& data) {
  const std::string& path = *opt.data;
  const bool standard_input = path == "-";
  const std::string name = standard_input ? "standard input" : path;
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say("cannot read " + name + ": " + std::strerror(errno));
    return false;
  }
  csv::Result result;
  int error = 0;
  {
    dialogue::InputBuffer input(fd);
    result = csv::read(input, name, data.lab, data.value, data.n, data.totval, data.max);
    error = input.error();
  }
  if (!standard_input) ::close(fd);
  // A file that could not be read whole (a folder, a failing disk) is
  // said to be so, and nothing of what came: it is no file's contents.
  if (error != 0) {
    say("cannot read " + name + ": " + std::strerror(error));
    return false;
  }
  std::cerr << result.remarks;
  if (!result.ok) {
    std::cerr << "chartmaker: " << result.error << "\n";  // escaped already
    return false;
  }
  dialogue::Text title;
  for (char c : opt.title ? *opt.title : csv::title_of(path)) title.add(c);
  std::cerr << title.store(data.lab[0], "the title");
  return true;
}

// The display or the terminal gone during a wait.
constexpr int kExitScreenLost = 1;

// A chart's wait that no key ended, once the screen is put away: a close
// lets the program go on to its own end (and status); an ending signal or
// Ctrl+C ends the process by that signal, as its parent expects (a shell
// loop stops, shells report 128 + n); a screen lost ends it with status 1.
void on_wait_end(const graphics::WaitResult& r) {
  say_kept_again();
  switch (r.end) {
    case graphics::WaitEnd::kKey:
    case graphics::WaitEnd::kClosed:
      return;
    case graphics::WaitEnd::kSignal:
      graphics::die_of_signal(r.value);
    case graphics::WaitEnd::kInterrupt:
      graphics::die_of_interrupt();
    case graphics::WaitEnd::kLost:
      finish(kExitScreenLost);
  }
}

// Where the charts will be shown, settled before anything is asked.
struct Choice {
  std::optional<graphics::ScreenKind> kind;                // empty: no screen; message says why
  const graphics::TerminalPictureKind* picture = nullptr;  // null: the terminal is asked
  std::unique_ptr<graphics::Screen> window;                // kWindow: the window, open already
  std::string message;                                     // why none, or a note to show
  std::string advice;                                      // a line after the message: what to do
};

// Whether the environment names a display, or a video driver, to use.
bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Where the charts go, for a message: "DIR" or "DIR and FILE, FILE".
std::string where_saved(const options::Options& opt) {
  std::string files;
  for (const saving::Output& o : opt.outputs) files += (files.empty() ? "" : ", ") + o.path;
  if (opt.save_dir.empty()) return files;
  return files.empty() ? opt.save_dir : opt.save_dir + " and " + files;
}

Choice choose_screen(const options::Options& opt) {
  using graphics::ScreenKind;
  Choice c;
  std::string why;
  if (opt.no_window) {
    c.kind = ScreenKind::kOffscreen;
  } else if (opt.terminal.has_value()) {
    if (graphics::terminal_available(why)) {
      c.kind = ScreenKind::kTerminal;
      c.picture = *opt.terminal;
    } else {
      c.message = "--terminal needs a terminal: " + why;
    }
  } else if ((c.window = graphics::open_window(why)) != nullptr) {
    c.kind = ScreenKind::kWindow;
  } else if (std::string no_terminal; graphics::terminal_available(no_terminal)) {
    // No window, but a terminal to show the charts in. Where a display was
    // named, the user expected a window there: say why none came.
    c.kind = ScreenKind::kTerminal;
    if (display_named()) c.message = "cannot open a window (" + why + "); showing the charts here";
  } else if (opt.save_dir.empty() && opt.outputs.empty()) {
    c.message = "cannot open a window: " + why;
    c.advice =
        "run it on a graphical desktop (with DISPLAY or WAYLAND_DISPLAY "
        "set) or in a terminal (--terminal), or use --no-window --save DIR to write the charts "
        "as PNG files";
  } else {
    c.kind = ScreenKind::kOffscreen;
    c.message =
        "cannot open a window (" + why + "); drawing off screen and saving to " + where_saved(opt);
  }
  return c;
}

// A chart's description: what it shows, in words, as the SVG's <desc> has
// it; with_percents adds the per cents the pie shows beside its sectors,
// for readers that cannot see the chart.
std::string describe(const char* chart, const ChartData& data, bool with_percents = false) {
  // An untitled chart is not "of" anything: a screen reader would read
  // "pie chart of colon".
  std::string d = chart;
  if (data.lab[0][0] != '\0') d += std::string(" of ") + data.lab[0];
  if (data.n > 0) {
    d += ':';
  } else {
    d += data.lab[0][0] != '\0' ? ", without items" : " without items";
  }
  for (int i = 1; i <= data.n; i++) {
    d += std::string(i > 1 ? ", " : " ") + data.lab[i] + " " + std::to_string(data.value[i]);
    if (with_percents) {
      d += " (" + std::to_string(charts::pie_percent(data.value[i], data.totval)) + "%)";
    }
  }
  return d;
}

// Hands each chart to the saver when its key wait begins, as the page the
// chart was last told it draws.
class ChartFiles {
 public:
  ChartFiles(saving::Saver& saver, const ChartData& data) : saver_(saver), data_(data) {}

  // The chart drawn next: its name in file names, what it is, whether it
  // shows per cents, and whether it is the last.
  void next(const char* name, const char* what, bool percents, bool last) {
    name_ = name;
    what_ = what;
    percents_ = percents;
    last_ = last;
  }

  void save(const graphics::Framebuffer& frame, const graphics::DisplayList* shapes) {
    if (name_ == nullptr) return;  // saved already
    graphics::ChartPage page;
    page.frame = &frame;
    page.shapes = saver_.needs_shapes() ? shapes : nullptr;
    page.title = data_.lab[0];
    page.description = describe(what_, data_);
    page.alt = describe(what_, data_, percents_);
    saver_.save(page, name_, last_);
    name_ = nullptr;
  }

 private:
  saving::Saver& saver_;
  const ChartData& data_;
  const char* name_ = nullptr;
  const char* what_ = nullptr;
  bool percents_ = false;
  bool last_ = false;
};

// What the options ask to be written.
saving::Targets targets(const options::Options& opt) {
  saving::Targets t;
  t.dir = opt.save_dir;
  t.formats = opt.formats;
  t.outputs = opt.outputs;
  t.options.scale = opt.scale;
  return t;
}

// The program from its arguments to its end.
[[noreturn]] void run(int argc, char** argv) {
  const options::Options opt = options::parse(argc, argv);
  switch (opt.action) {
    case options::Action::kHelp:
      std::cout << options::usage();
      finish(0);
    case options::Action::kVersion:
      std::cout << "chartmaker " << CHARTMAKER_VERSION << "\n";
      finish(0);
    case options::Action::kUsageError:
      // One line and where to look, as GNU programs do: the whole help
      // would push the line that matters off a small terminal.
      say(opt.error);
      std::cerr << "Try 'chartmaker --help' for more information.\n";
      finish(2);
    case options::Action::kRun:
      break;
  }

  if (opt.no_window && opt.save_dir.empty() && opt.outputs.empty()) {
    say("--no-window without --save or -o: the charts will be neither shown nor saved");
  }
  // A file's data are read whole, and found good, before anything opens.
  ChartData data;
  if (opt.data && !read_data(opt, data)) finish(1);

  // The screen, settled before anything is asked, so that nothing typed is
  // lost to a window that cannot open.
  Choice screen = choose_screen(opt);
  if (!screen.message.empty()) say(screen.message);
  if (!screen.advice.empty()) say(screen.advice);
  if (!screen.kind) finish(1);
  graphics::use_screen(*screen.kind, screen.picture, std::move(screen.window));

  saving::Saver saver(targets(opt), [](const std::string& line) { say(line); });
  ChartFiles files(saver, data);
  if (saver.active()) {
    if (std::string message; !saver.check(message)) {
      say(message);
      finish(1);
    }
    graphics::record_shapes(saver.needs_shapes());
    graphics::on_key_wait(
        [&files](const graphics::Framebuffer& frame, const graphics::DisplayList* shapes) {
          files.save(frame, shapes);
        });
  }

  // Standard input read in blocks, not through std::cin, which is tied to
  // std::cout (a flush for every character read).
  dialogue::InputBuffer input(STDIN_FILENO);
  std::istream in(&input);
  if (!opt.data && !dialogue::readchart(in, std::cout, std::cerr, data.lab, data.value, data.n,
                                        data.totval, data.max)) {
    std::cerr << (isatty(STDOUT_FILENO) ? "\n" : "");
    if (input.error() != 0) {
      say(std::string("cannot read standard input: ") + std::strerror(input.error()));
    } else {
      say("the input ended before the chart data were complete");
    }
    graphics::closegraph();  // the window opened for the charts, never shown
    finish(1);
  }

  // The window opened before the title was known; it is still hidden, so
  // it appears under the chart's name.
  graphics::set_window_title(dialogue::window_title(data.lab[0]));
  std::int16_t gd = 0, gm = 0;
  graphics::initgraph(gd, gm, "*.*");
  if (!graphics::initgraph_error().empty()) {
    say("cannot open the graphics screen: " + graphics::initgraph_error());
    graphics::closegraph();
    finish(1);
  }
  files.next("pie", "Pie chart", true, false);
  charts::slicechart(data.value, data.n, data.totval, data.lab);
  files.next("bar", "Bar chart", false, true);
  // The bar chart reads the same values as unsigned.
  charts::usebar(reinterpret_cast<const std::uint16_t*>(data.value), data.n, data.max, data.lab);
  close_screen();
  graphics::on_key_wait(nullptr);
  saver.finish();
  finish(saver.failed() ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  std::atexit(close_stdout);
  graphics::set_teller(say);
  graphics::on_wait_end(on_wait_end);
  try {
    run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Wherever memory ran out (a picture for a huge terminal): the screen
    // put away first, so that the terminal is restored and this is read.
    close_screen();
    say("out of memory");
    finish(1);
  }
}
