// The command line. Without arguments the program holds the dialogue and
// shows both charts in a window; the options add saving, off-screen
// drawing, help and the version.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/saver.h"
#include "graphics/formats/format.h"
#include "graphics/screens/screens.h"

namespace options {

enum class Action { kRun, kHelp, kVersion, kUsageError };

// --terminal[=KIND]: the charts in the terminal even where a window could
// open, shown as that picture kind (a row of the screens' table), which
// goes to the screen as it is; null asks the terminal which kind it shows.
using Terminal = const graphics::TerminalPictureKind*;

struct Options {
  Action action = Action::kRun;
  std::string save_dir;    // --save DIR (or --save=DIR); empty: nothing saved
  bool no_window = false;  // --no-window: draw off screen, key waits end at once
  // --format LIST (or --format=LIST): which files --save writes, png by
  // default; rows of the format table, in the table's order, each once.
  std::vector<const graphics::SaveFormat*> formats = {graphics::find_save_format("png")};
  // -o FILE (or --output=FILE), each time given: files named by the user,
  // the format chosen by FILE's extension (saver.h says what is written).
  std::vector<saving::Output> outputs;
  // --scale N (or --scale=N), 1 to 8: each pixel of a PNG as an N × N block.
  int scale = 1;
  std::optional<Terminal> terminal;  // empty: --terminal not given
  // --data FILE: the items read from a CSV file ("-": standard input)
  // instead of the dialogue; --title TEXT: its charts' title.
  std::optional<std::string> data;
  std::optional<std::string> title;
  std::string error;  // with kUsageError: what was wrong, one line
};

// Reads argv[1..argc-1] with getopt_long, left to right: long options may
// be shortened to a unique prefix and "--" ends them. --help or --version
// wins over anything after it; an unknown option, any operand, or a --save
// without a DIR is a usage error. After --save, a word of its own that
// starts with "--" is taken for a forgotten DIR (--save=DIR takes any
// name, -DIR is a name). --format takes a comma-separated list of the
// format table's names (format.h); an unknown or empty entry, or --format
// without --save, is a usage error. -o FILE names a file to write, as many
// as given; FILE's extension (in any case) must be a format's, and a
// missing FILE is taken as after --save. --scale takes a whole number from
// 1 to 8; another, or --scale without --save or -o, is a usage error.
// --terminal with --no-window, or with a KIND that is not the name of a
// terminal picture kind (sixel, kitty, cells), is a usage error.
// --data takes a FILE as --save takes its DIR; --title takes any TEXT but
// a word of its own that is an option ("--data", "--no-w", "--"), which is
// a forgotten TEXT (--title=TEXT takes any); --title without --data is a
// usage error, as the dialogue asks for the title.
Options parse(int argc, const char* const* argv);

// The usage text, ending in a line break.
std::string usage();

}  // namespace options
