#include "app/options.h"

#include <string_view>

namespace options {

namespace {

// Sets o's formats from a list such as "png,svg"; false if an entry is
// neither (an empty list or entry included).
bool read_formats(std::string_view list, Options& o) {
  bool png = false, svg = false;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name == "png") {
      png = true;
    } else if (name == "svg") {
      svg = true;
    } else {
      return false;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  o.png = png;
  o.svg = svg;
  return true;
}

}  // namespace

Options parse(int argc, const char* const* argv) {
  Options o;
  bool format_given = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      o.action = Action::kHelp;
      return o;
    }
    if (arg == "--version") {
      o.action = Action::kVersion;
      return o;
    }
    if (arg == "--no-window") {
      o.no_window = true;
    } else if (arg == "--terminal" || arg.starts_with("--terminal=")) {
      const std::string_view kind = arg == "--terminal" ? "" : arg.substr(11);
      if (kind.empty()) {
        o.terminal = Terminal::kDetect;
      } else if (kind == "sixel") {
        o.terminal = Terminal::kSixel;
      } else if (kind == "kitty") {
        o.terminal = Terminal::kKitty;
      } else if (kind == "cells") {
        o.terminal = Terminal::kCells;
      } else {
        o.action = Action::kUsageError;
        o.error = "--terminal takes sixel, kitty or cells, not " + std::string(kind);
        return o;
      }
    } else if (arg == "--save" || arg.starts_with("--save=")) {
      std::string_view dir;
      if (arg == "--save") {
        if (k + 1 < argc && argv[k + 1][0] != '-') {
          dir = argv[++k];
        }
      } else {
        dir = arg.substr(7);
      }
      if (dir.empty()) {
        o.action = Action::kUsageError;
        o.error = "--save needs a folder (--save DIR)";
        return o;
      }
      o.save_dir = dir;
    } else if (arg == "--format" || arg.starts_with("--format=")) {
      std::string_view list;
      if (arg == "--format") {
        if (k + 1 < argc) list = argv[++k];
      } else {
        list = arg.substr(9);
      }
      if (!read_formats(list, o)) {
        o.action = Action::kUsageError;
        o.error = list.empty() ? "--format needs a list (--format png,svg)"
                               : "unknown format in --format " + std::string(list) +
                                     " (png and svg are known)";
        return o;
      }
      format_given = true;
    } else {
      o.action = Action::kUsageError;
      o.error = "unknown argument: " + std::string(arg);
      return o;
    }
  }
  if (format_given && o.save_dir.empty()) {
    o.action = Action::kUsageError;
    o.error = "--format needs --save DIR (it says which files --save writes)";
  }
  if (o.no_window && o.terminal.has_value()) {
    o.action = Action::kUsageError;
    o.error = "--terminal and --no-window exclude each other";
  }
  return o;
}

std::string usage() {
  return "Usage: chartmaker [--save DIR [--format png,svg]] [--no-window | --terminal[=KIND]]\n"
         "       chartmaker --help | --version\n"
         "\n"
         "Asks on the console for a chart title, a number of items below 8 and\n"
         "a one-word label and a whole number (0 to 32767) per item, then shows\n"
         "them as a pie chart and, after a key, as a bar chart; a second key ends.\n"
         "\n"
         "  --save DIR     also write the two charts to DIR/pie.png and DIR/bar.png\n"
         "                 (DIR is created if missing)\n"
         "  --format LIST  what --save writes: png (the default), svg (DIR/pie.svg\n"
         "                 and DIR/bar.svg, sharp at any size) or png,svg\n"
         "  --no-window    draw off screen, without waiting for keys; with --save\n"
         "                 this renders both charts from piped input\n"
         "  --terminal[=KIND]\n"
         "                 show the charts in the terminal even where a window could\n"
         "                 open; KIND sixel, kitty or cells skips asking the terminal\n"
         "                 which it can show (without a display this is the default)\n"
         "  -h, --help     show this text\n"
         "  --version      show the version\n"
         "\n"
         "Exit status: 0 done (or the window closed), 1 an error (the input ended\n"
         "early, no window could be opened, a chart could not be saved), 2 wrong\n"
         "arguments, 130 interrupted.\n";
}

}  // namespace options
