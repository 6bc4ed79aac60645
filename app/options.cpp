#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace options {

namespace {

// Codes getopt_long returns for the long options that have no letter.
enum Code : int {
  kVersionCode = 256,
  kNoWindowCode,
  kTerminalCode,
  kSaveCode,
  kFormatCode,
  kDataCode,
  kTitleCode,
  kScaleCode
};
constexpr int kOutputCode = 'o';

constexpr struct option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionCode},
    {"no-window", no_argument, nullptr, kNoWindowCode},
    {"terminal", optional_argument, nullptr, kTerminalCode},
    {"save", required_argument, nullptr, kSaveCode},
    {"format", required_argument, nullptr, kFormatCode},
    {"output", required_argument, nullptr, kOutputCode},
    {"scale", required_argument, nullptr, kScaleCode},
    {"data", required_argument, nullptr, kDataCode},
    {"title", required_argument, nullptr, kTitleCode},
    {nullptr, 0, nullptr, 0},
};

// '+': stop at the first operand, so the arguments are read left to right
// and never permuted. ':': a missing argument comes back as ':', apart
// from an unknown option.
constexpr char kShortOptions[] = "+:ho:";

constexpr char kSaveNeedsDir[] = "--save needs a folder (--save DIR)";
constexpr char kFormatNeedsList[] = "--format needs a list (--format png,svg)";
constexpr char kOutputNeedsFile[] = "-o needs a file name (-o FILE.png)";
constexpr char kScaleNeedsNumber[] = "--scale needs a number (--scale 2)";
constexpr int kMaxScale = 8;
constexpr char kDataNeedsFile[] = "--data needs a file (--data FILE, or - for standard input)";
constexpr char kTitleNeedsText[] = "--title needs a title (--title TEXT)";

// The long name of the option getopt_long returned as `code`.
std::string long_name(int code) {
  for (const struct option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return "-" + std::string(1, static_cast<char>(code));
}

// The format table's names, joined: "png,svg" with ",", "png, svg and
// pdf" with ", " and the last " and "; with prefix "." the extensions.
std::string format_names(std::string_view between, std::string_view last,
                         std::string_view prefix = "") {
  const auto formats = graphics::save_formats();
  std::string names;
  for (std::size_t k = 0; k < formats.size(); ++k) {
    if (k > 0) names += k + 1 == formats.size() ? last : between;
    names += prefix;
    names += formats[k]->name();
  }
  return names;
}

// The terminal picture kinds' names, as a sentence: "sixel, kitty or cells".
std::string picture_names() {
  const std::vector<std::string_view> kinds = graphics::terminal_picture_names();
  std::string names;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k > 0) names += k + 1 == kinds.size() ? " or " : ", ";
    names += kinds[k];
  }
  return names;
}

// Sets o's formats from a list such as "png,svg"; false if an entry is not
// a format's name (an empty list or entry included).
bool read_formats(std::string_view list, Options& o) {
  std::vector<const graphics::SaveFormat*> chosen;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    const graphics::SaveFormat* format = graphics::find_save_format(name);
    // find_save_format also takes an extension, which --format does not.
    if (format == nullptr || format->name() != name) return false;
    chosen.push_back(format);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // Each once, in the table's order, however the list orders them.
  o.formats.clear();
  for (const graphics::SaveFormat* format : graphics::save_formats()) {
    if (std::find(chosen.begin(), chosen.end(), format) != chosen.end()) {
      o.formats.push_back(format);
    }
  }
  return true;
}

// The long options that a word such as "--s=out" is a prefix of, when it
// is one of more than one: "--save or --scale".
std::string prefixed(std::string_view word) {
  if (!word.starts_with("--") || word.size() == 2 || word[2] == '=') return "";
  const std::string_view name = word.substr(2, word.find('=') - 2);
  std::vector<std::string> names;
  for (const struct option& o : kLongOptions) {
    if (o.name != nullptr && std::string_view(o.name).starts_with(name)) {
      names.push_back(std::string("--") + o.name);
    }
  }
  if (names.size() < 2) return "";
  std::string could;
  for (std::size_t k = 0; k < names.size(); ++k) {
    could += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  return could;
}

// Whether a word of its own is one of the long options (a unique or
// ambiguous prefix, "=VALUE" or not) or "--", which ends them: taken
// after --title for a forgotten TEXT.
bool names_an_option(std::string_view word) {
  if (word == "--") return true;
  if (!word.starts_with("--")) return false;
  const std::string_view name = word.substr(2, word.find('=') - 2);
  if (name.empty()) return false;
  return std::any_of(std::begin(kLongOptions), std::end(kLongOptions), [&](const struct option& o) {
    return o.name != nullptr && std::string_view(o.name).starts_with(name);
  });
}

// The file for -o FILE, with the format its extension names; on failure
// error says why. The extension is the file name's last dot and what
// follows, matched in any case (chart.PNG is a PNG).
bool read_output(std::string_view path, Options& o, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string extension(dot == std::string_view::npos || dot == 0 ? "" : name.substr(dot));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const graphics::SaveFormat* format =
      extension.size() > 1 ? graphics::find_save_format(extension) : nullptr;
  if (format == nullptr || format->extension() != extension) {
    const std::string known = '(' + format_names(", ", " and ", ".") + " are known)";
    const std::string shown = "-o " + std::string(path);
    error = name.empty()        ? shown + " names a folder, not a file " + known
            : extension.empty() ? shown + ": the file name needs an extension " + known
                                : shown + ": unknown file type " + extension + " " + known;
    return false;
  }
  o.outputs.push_back({std::string(path), format});
  return true;
}

Options usage_error(Options o, std::string message) {
  o.action = Action::kUsageError;
  o.error = std::move(message);
  return o;
}

}  // namespace

Options parse(int argc, const char* const* argv) {
  Options o;
  bool format_given = false, scale_given = false;
  // getopt_long takes non-const strings and keeps its place in globals: it
  // gets a copy of the list (it never writes the strings), and optind = 0
  // makes glibc start afresh, so every call parses from the first argument.
  std::vector<char*> args(argc + 1, nullptr);
  for (int k = 0; k < argc; ++k) args[k] = const_cast<char*>(argv[k]);
  optind = 0;
  opterr = 0;  // the messages below say it in the program's own words
  for (;;) {
    const int code = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    // Set for --save and --format, which require it, and for --terminal=KIND.
    const std::string_view arg = optarg != nullptr ? optarg : "";
    switch (code) {
      case 'h':
        o.action = Action::kHelp;
        return o;
      case kVersionCode:
        o.action = Action::kVersion;
        return o;
      case kNoWindowCode:
        o.no_window = true;
        break;
      case kTerminalCode: {
        if (arg.empty()) {
          o.terminal = nullptr;
        } else if (Terminal kind = graphics::find_terminal_picture(arg); kind != nullptr) {
          o.terminal = kind;
        } else {
          return usage_error(o,
                             "--terminal takes " + picture_names() + ", not " + std::string(arg));
        }
        break;
      }
      case kSaveCode: {
        // A word of its own after --save that starts with "--" is far more
        // often a forgotten DIR than a folder's name; --save=DIR or
        // --save ./DIR take any name.
        const bool separate = optarg == args[optind - 1];
        if (arg.empty() || (separate && arg.starts_with("--"))) {
          return usage_error(o, kSaveNeedsDir);
        }
        o.save_dir = arg;
        break;
      }
      case kFormatCode:
        if (!read_formats(arg, o)) {
          return usage_error(o, arg.empty()
                                    ? kFormatNeedsList
                                    : "unknown format in --format " + std::string(arg) + " (" +
                                          format_names(", ", " and ") + " are known)");
        }
        format_given = true;
        break;
      case kOutputCode: {
        // As after --save, a word of its own that starts with "--" is a
        // forgotten FILE.
        const bool separate = optarg == args[optind - 1];
        if (arg.empty() || (separate && arg.starts_with("--"))) {
          return usage_error(o, kOutputNeedsFile);
        }
        if (std::string error; !read_output(arg, o, error)) return usage_error(o, error);
        break;
      }
      case kScaleCode:
        // One digit, so that no sign, space or leading zero slips through.
        if (arg.size() != 1 || arg[0] < '1' || arg[0] > '0' + kMaxScale) {
          return usage_error(o, arg.empty()
                                    ? kScaleNeedsNumber
                                    : "--scale takes a whole number from 1 to " +
                                          std::to_string(kMaxScale) + ", not " + std::string(arg));
        }
        o.scale = arg[0] - '0';
        scale_given = true;
        break;
      case kDataCode: {
        // As for --save: a word of its own that starts with "--" is a
        // forgotten FILE.
        const bool separate = optarg == args[optind - 1];
        if (arg.empty() || (separate && arg.starts_with("--"))) {
          return usage_error(o, kDataNeedsFile);
        }
        o.data = std::string(arg);
        break;
      }
      case kTitleCode: {
        // Any text, an empty one too, but not a word of its own that is
        // an option ("--title --data x.csv"), which is a forgotten TEXT, as
        // after --save; --title=TEXT takes any text.
        const bool separate = optarg == args[optind - 1];
        if (separate && names_an_option(arg)) return usage_error(o, kTitleNeedsText);
        o.title = std::string(arg);
        break;
      }
      case ':':  // only --save, --format, -o, --scale, --data and --title require an argument
        return usage_error(o, optopt == kFormatCode   ? kFormatNeedsList
                              : optopt == kOutputCode ? kOutputNeedsFile
                              : optopt == kScaleCode  ? kScaleNeedsNumber
                              : optopt == kDataCode   ? kDataNeedsFile
                              : optopt == kTitleCode  ? kTitleNeedsText
                                                      : kSaveNeedsDir);
      default: {
        // '?': an unknown option (optopt is its letter, or 0 for a long
        // one, ambiguous prefixes included), or a long option given an
        // argument it does not take (optopt is that option's code). A long
        // option is always the last word read.
        const std::string word = args[optind - 1];
        if (optopt == 0) {
          std::string message = "unknown argument: " + word;
          if (const std::string could = prefixed(word); !could.empty()) {
            message = "ambiguous argument: " + word;
            message += " could be ";
            message += could;
          }
          return usage_error(o, message);
        }
        if (optopt >= kVersionCode || optopt == 'h') {
          return usage_error(o, long_name(optopt) + " takes no argument: " + word);
        }
        return usage_error(o, "unknown argument: -" + std::string(1, static_cast<char>(optopt)));
      }
    }
  }
  // The program takes no operands: the first word that is not an option
  // (also after "--", which ends the options) is an error.
  // An empty word (an unset variable, quoted) would leave the message
  // naming nothing.
  if (optind < argc) {
    const std::string word = args[optind];
    return usage_error(o, "unknown argument: " + (word.empty() ? "'' (an empty word)" : word));
  }
  if (format_given && o.save_dir.empty()) {
    return usage_error(o, "--format needs --save DIR (it says which files --save writes)");
  }
  if (o.title.has_value() && !o.data.has_value()) {
    return usage_error(o,
                       "--title needs --data FILE (without it, the dialogue asks for the title)");
  }
  if (scale_given && o.save_dir.empty() && o.outputs.empty()) {
    return usage_error(o, "--scale needs --save DIR or -o FILE (it scales the PNG files)");
  }
  if (o.no_window && o.terminal.has_value()) {
    return usage_error(o, "--terminal and --no-window exclude each other");
  }
  return o;
}
std::string usage() {
  // What -o writes for a paged format, if the table has one.
  std::string paged;
  for (const graphics::SaveFormat* f : graphics::save_formats()) {
    if (f->paged() && paged.empty()) {
      paged = ", out/c" + std::string(f->extension()) + " both charts, a page each";
    }
  }
  const std::string repeat = paged.empty() ? "; -o may be given more than once\n"
                                           : "; -o may\n                 be given more than once\n";
  return "Usage: chartmaker [--data FILE [--title TEXT]]\n"
         "                  [--save DIR [--format " +
         format_names(",", ",") +
         "]] [-o FILE]...\n"
         "                  [--scale N] [--no-window | --terminal[=KIND]]\n"
         "       chartmaker --help | --version\n"
         "\n"
         "Asks on the console for a chart title, a number of items below 8 and\n"
         "a one-word label and a whole number (0 to 32767) per item, then shows\n"
         "them as a pie chart and, after a key, as a bar chart; a second key ends.\n"
         "\n"
         "  --data FILE    read the items from a CSV file of label,value rows, as a\n"
         "                 spreadsheet exports it (- for standard input), instead\n"
         "                 of asking for them\n"
         "  --title TEXT   the title of --data's charts (else the file's name)\n"
         "  --save DIR     also write the two charts to DIR/pie.png and DIR/bar.png\n"
         "                 (DIR is made, if missing, when the first is written)\n"
         "  --format LIST  what --save writes, any of " +
         format_names(",", ",") +
         " (png by default);\n"
         "                 svg writes DIR/pie.svg and DIR/bar.svg, sharp at any size;\n"
         "                 pdf writes DIR/pie.pdf and DIR/bar.pdf, with searchable text\n"
         "  -o, --output=FILE\n"
         "                 also write the charts to FILE, in the format its extension\n"
         "                 names (" +
         format_names(", ", " or ", ".") +
         "): out/c.png gives out/c-pie.png and\n"
         "                 out/c-bar.png" +
         paged + repeat +
         "  --scale N      PNG files with each pixel an N x N block (1 to 8, 1 by\n"
         "                 default), for print and HiDPI; vector files are sharp\n"
         "                 at any size\n"
         "  --no-window    draw off screen, without waiting for keys; with --save\n"
         "                 or -o this renders both charts from piped input\n"
         "  --terminal[=KIND]\n"
         "                 show the charts in the terminal even where a window could\n"
         "                 open; KIND " +
         picture_names() +
         " skips asking the terminal\n"
         "                 which it can show (without a display this is the default)\n"
         "  -h, --help     show this text\n"
         "  --version      show the version\n"
         "\n"
         "Exit status: 0 done (or the window closed), 1 an error (the input ended\n"
         "early or --data's file is not good, no window could be opened, a chart\n"
         "could not be saved), 2 wrong arguments, 130 interrupted.\n";
}

}  // namespace options
