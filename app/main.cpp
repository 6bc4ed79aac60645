// The chart maker: read the chart data on the console, then show them as a
// pie chart and, after a key, as a bar chart; a second key ends.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "app/dialogue.h"
#include "app/options.h"
#include "charts/charts.h"
#include "graphics/formats/png.h"
#include "graphics/formats/svg.h"
#include "graphics/graphics.h"
#include "graphics/screens/screen.h"

namespace {

// An SVG's description: what the chart shows, in words.
std::string describe(const char* chart, const char (*lab)[charts::kLabelSize],
                     const std::int16_t* value, std::int16_t n) {
  std::string d = std::string(chart) + " of " + lab[0] + (n > 0 ? ":" : ", without items");
  for (int i = 1; i <= n; i++) {
    d += std::string(i > 1 ? ", " : " ") + lab[i] + " " + std::to_string(value[i]);
  }
  return d;
}

// At exit, however the program ends (the window's close button too): the
// dialogue must have reached standard output, else a full disk would go
// unnoticed with status 0. As coreutils' close_stdout does, a failed flush
// or close is reported and the status becomes 1. A closed pipe never gets
// here: the write itself raises SIGPIPE, as for any other tool.
void close_stdout() {
  errno = 0;
  int error = std::fflush(stdout) != 0 ? errno : 0;
  const bool failed = error != 0 || std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && error == 0) error = errno;
  if (failed || error != 0) {
    std::fprintf(stderr, "chartmaker: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    std::_Exit(1);
  }
}

graphics::ScreenKind terminal_screen(options::Terminal kind) {
  switch (kind) {
    case options::Terminal::kSixel:
      return graphics::ScreenKind::kTerminalSixel;
    case options::Terminal::kKitty:
      return graphics::ScreenKind::kTerminalKitty;
    case options::Terminal::kCells:
      return graphics::ScreenKind::kTerminalCells;
    default:
      return graphics::ScreenKind::kTerminal;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(close_stdout);
  // The command line.
  const options::Options opt = options::parse(argc, argv);
  if (opt.action == options::Action::kHelp) {
    std::cout << options::usage();
    return 0;
  }
  if (opt.action == options::Action::kVersion) {
    std::cout << "chartmaker " << CHARTMAKER_VERSION << "\n";
    return 0;
  }
  if (opt.action == options::Action::kUsageError) {
    std::cerr << "chartmaker: " << opt.error << "\n" << options::usage();
    return 2;
  }

  // The screen, settled before anything is asked, so that nothing typed
  // is lost to a window that cannot open.
  std::string why;
  if (opt.no_window) {
    graphics::use_screen(graphics::ScreenKind::kOffscreen);
  } else if (opt.terminal != options::Terminal::kNotAsked) {
    if (!graphics::terminal_available(why)) {
      std::cerr << "chartmaker: --terminal needs a terminal: " << why << "\n";
      return 1;
    }
    graphics::use_screen(terminal_screen(opt.terminal));
  } else if (auto window = graphics::open_window(why)) {
    // Hidden until the charts: it appears with the first of them.
    graphics::use_screen(std::move(window));
  } else {
    // No window, but a terminal to show the charts in.
    if (std::string no_terminal; graphics::terminal_available(no_terminal)) {
      graphics::use_screen(graphics::ScreenKind::kTerminal);
    } else {
      if (opt.save_dir.empty()) {
        std::cerr << "chartmaker: cannot open a window: " << why << "\n"
                  << "chartmaker: run it on a graphical desktop (with DISPLAY or "
                     "WAYLAND_DISPLAY set) or in a terminal (--terminal), or use --no-window "
                     "--save DIR to write the charts "
                     "as PNG files\n";
        return 1;
      }
      std::cerr << "chartmaker: cannot open a window (" << why
                << "); drawing off screen and saving to " << opt.save_dir << "\n";
      graphics::use_screen(graphics::ScreenKind::kOffscreen);
    }
  }

  // The chart data, filled in by the dialogue.
  char lab[dialogue::kSlots][charts::kLabelSize];
  std::int16_t value[dialogue::kValues];
  std::int16_t n = 0, max = 0, gd = 0, gm = 0;

  // Saving: each chart is written when its key wait begins.
  const std::filesystem::path dir = opt.save_dir;
  bool save_failed = false;
  int waits = 0;
  if (!opt.save_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
      std::cerr << "chartmaker: cannot use " << opt.save_dir
                << " as a folder for the charts: " << (ec ? ec.message() : "not a folder") << "\n";
      return 1;
    }
    graphics::on_key_wait([&](const graphics::Framebuffer& frame) {
      ++waits;
      if (waits > 2) {
        return;
      }
      const std::string name = waits == 1 ? "pie" : "bar";
      std::string error;
      if (opt.png && !graphics::save_png(frame, (dir / (name + ".png")).string(), error)) {
        std::cerr << "chartmaker: " << error << "\n";
        save_failed = true;
      }
      const graphics::Canvas* canvas = graphics::active_canvas();
      if (opt.svg && canvas != nullptr && canvas->display_list() != nullptr &&
          !graphics::save_svg(*canvas->display_list(), frame.width(), frame.height(), lab[0],
                              describe(waits == 1 ? "Pie chart" : "Bar chart", lab, value, n),
                              (dir / (name + ".svg")).string(), error)) {
        std::cerr << "chartmaker: " << error << "\n";
        save_failed = true;
      }
    });
    graphics::record_shapes(opt.svg);
  }

  // The dialogue.
  std::int32_t totval = 0;
  value[0] = 0;
  // Standard input read in blocks, not through std::cin, which is tied to
  // std::cout (a flush for every character read).
  dialogue::InputBuffer input(STDIN_FILENO);
  std::istream in(&input);
  if (!dialogue::readchart(in, std::cout, std::cerr, lab, value, n, totval, max)) {
    std::cerr << (isatty(STDOUT_FILENO) ? "\n" : "")
              << "chartmaker: the input ended before the chart data were complete\n";
    graphics::closegraph();  // the window opened for the charts, never shown
    return 1;
  }

  // The charts.
  graphics::initgraph(gd, gm, "*.*");
  if (!graphics::initgraph_error().empty()) {
    std::cerr << "chartmaker: cannot open the graphics screen: " << graphics::initgraph_error()
              << "\n";
    graphics::closegraph();
    return 1;
  }
  charts::slicechart(value, n, totval, lab);
  // The bar chart reads the same values as unsigned.
  charts::usebar(reinterpret_cast<const std::uint16_t*>(value), n, max, lab);
  graphics::closegraph();
  graphics::on_key_wait(nullptr);

  return save_failed ? 1 : 0;
}
