// The command line, as a table of argument lists and what they ask for.
#include "app/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using options::Action;

// Parses args as given after the program name.
options::Options parse(const std::vector<const char*>& args) {
  std::vector<const char*> argv = {"chartmaker"};
  argv.insert(argv.end(), args.begin(), args.end());
  return options::parse(static_cast<int>(argv.size()), argv.data());
}

// The command line, for the trace of a failing case.
std::string command_line(const std::vector<const char*>& args) {
  std::string shown = "chartmaker";
  for (const char* a : args) shown += std::string(" ") + a;
  return shown;
}

struct Case {
  std::vector<const char*> args;  // after the program name
  Action action;
  std::string save_dir;
  bool no_window;
  std::string error;  // part of the message, for usage errors
};

// clang-format off
const std::vector<Case> kCases = {
    {{}, Action::kRun, "", false, ""},
    {{"--no-window"}, Action::kRun, "", true, ""},
    {{"--save", "out"}, Action::kRun, "out", false, ""},
    {{"--save=out dir"}, Action::kRun, "out dir", false, ""},
    {{"--no-window", "--save", "/tmp/a b"}, Action::kRun, "/tmp/a b", true, ""},
    {{"--save", "a", "--save", "b"}, Action::kRun, "b", false, ""},
    {{"--save=-odd"}, Action::kRun, "-odd", false, ""},
    {{"--help"}, Action::kHelp, "", false, ""},
    {{"-h"}, Action::kHelp, "", false, ""},
    {{"--no-window", "--help", "--bogus"}, Action::kHelp, "", true, ""},
    {{"--version"}, Action::kVersion, "", false, ""},
    {{"--save"}, Action::kUsageError, "", false, "--save needs a folder"},
    {{"--save="}, Action::kUsageError, "", false, "--save needs a folder"},
    {{"--save", "--no-window"}, Action::kUsageError, "", false, "--save needs a folder"},
    {{"--bogus"}, Action::kUsageError, "", false, "unknown argument: --bogus"},
    {{"extra"}, Action::kUsageError, "", false, "unknown argument: extra"},
    {{""}, Action::kUsageError, "", false, "unknown argument: '' (an empty word)"},
    {{"--no-window", "--", ""}, Action::kUsageError, "", true, "unknown argument: ''"},
    {{"--no-window", "-x", "--help"}, Action::kUsageError, "", true, "unknown argument: -x"},
    // A folder's name may start with '-'; only a word of its own that starts
    // with "--" is taken for a forgotten DIR.
    {{"--save", "-d"}, Action::kRun, "-d", false, ""},
    {{"--save", "-"}, Action::kRun, "-", false, ""},
    {{"--save", "-h"}, Action::kRun, "-h", false, ""},
    {{"--save=--odd"}, Action::kRun, "--odd", false, ""},
    {{"--save", "--"}, Action::kUsageError, "", false, "--save needs a folder"},
    {{"--save", ""}, Action::kUsageError, "", false, "--save needs a folder"},
    // A unique prefix names its option.
    {{"--sav", "out"}, Action::kRun, "out", false, ""},
    {{"--sa=out", "--no-w"}, Action::kRun, "out", true, ""},
    // --s could be --save or --scale.
    {{"--s=out"}, Action::kUsageError, "", false,
     "ambiguous argument: --s=out could be --save or --scale"},
    {{"--", "--s"}, Action::kUsageError, "", false, "unknown argument: --s"},
    {{"--hel"}, Action::kHelp, "", false, ""},
    {{"--v"}, Action::kVersion, "", false, ""},
    {{"--saves", "out"}, Action::kUsageError, "", false, "unknown argument: --saves"},
    {{"---save", "out"}, Action::kUsageError, "", false, "unknown argument: ---save"},
    {{"--=out"}, Action::kUsageError, "", false, "unknown argument: --=out"},
    // "--" ends the options; the program takes no operands after it either.
    {{"--"}, Action::kRun, "", false, ""},
    {{"--no-window", "--"}, Action::kRun, "", true, ""},
    {{"--", "--help"}, Action::kUsageError, "", false, "unknown argument: --help"},
    {{"--save", "d", "--", "-x"}, Action::kUsageError, "d", false, "unknown argument: -x"},
    // Short options cluster; the first unknown letter is named.
    {{"-hx"}, Action::kHelp, "", false, ""},
    {{"-xh"}, Action::kUsageError, "", false, "unknown argument: -x"},
    // An argument given to an option that takes none.
    {{"--no-window=yes"}, Action::kUsageError, "", false, "--no-window takes no argument"},
    {{"--help=me"}, Action::kUsageError, "", false, "--help takes no argument: --help=me"},
    {{"--vers=1"}, Action::kUsageError, "", false, "--version takes no argument"},
    // A missing argument at the end.
    {{"--no-window", "--sav"}, Action::kUsageError, "", true, "--save needs a folder"},
};
// clang-format on

// The cases run one after another in one process, so each parse has to
// start afresh, also after one that stopped inside a word ("-hx").
TEST(Options, TableOfArgumentLists) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(command_line(c.args));
    const options::Options o = parse(c.args);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.save_dir, c.save_dir);
    EXPECT_EQ(o.no_window, c.no_window);
    if (c.action == Action::kUsageError) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    }
  }
}

// The names of the formats a parse chose, joined with ",".
std::string names(const options::Options& o) {
  std::string joined;
  for (const graphics::SaveFormat* f : o.formats) {
    if (!joined.empty()) joined += ',';
    joined += f->name();
  }
  return joined;
}

// --format: which files --save writes, each once, in the table's order.
struct FormatCase {
  std::vector<const char*> args;
  bool ok;              // else a usage error whose message holds `error`
  std::string formats;  // the chosen formats' names, when ok
  std::string error;
};

// clang-format off
const std::vector<FormatCase> kFormatCases = {
    {{"--save", "d"}, true, "png", ""},
    {{"--save", "d", "--format", "png"}, true, "png", ""},
    {{"--save", "d", "--format", "svg"}, true, "svg", ""},
    {{"--format=png,svg", "--save", "d"}, true, "png,svg", ""},
    {{"--save", "d", "--format", "svg,png,svg"}, true, "png,svg", ""},
    {{"--save", "d", "--format", "svg", "--format", "png"}, true, "png", ""},
    {{"--save", "d", "--format", "jpeg"}, false, "", "unknown format"},
    {{"--save", "d", "--format", "PNG"}, false, "", "unknown format"},
    {{"--save", "d", "--format", ".png"}, false, "", "unknown format"},
    {{"--save", "d", "--format", "png,"}, false, "", "unknown format"},
    {{"--save", "d", "--format", ",svg"}, false, "", "unknown format"},
    {{"--save", "d", "--format", "png svg"}, false, "", "unknown format"},
    {{"--save", "d", "--format="}, false, "", "--format needs a list"},
    {{"--save", "d", "--format"}, false, "", "--format needs a list"},
    {{"--format", "svg"}, false, "", "--format needs --save"},
    {{"--no-window", "--format=png"}, false, "", "--format needs --save"},
};
// clang-format on

TEST(Options, FormatLists) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(command_line(c.args));
    const options::Options o = parse(c.args);
    if (!c.ok) {
      EXPECT_EQ(o.action, Action::kUsageError);
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      continue;
    }
    EXPECT_EQ(o.action, Action::kRun);
    EXPECT_EQ(names(o), c.formats);
  }
}

// The names --format takes, its message and the usage come from the one
// table, so a format added to it is named everywhere.
TEST(Options, FormatNamesComeFromTheTable) {
  const std::string u = options::usage();
  const std::string error = parse({"--save", "d", "--format", "tiff"}).error;
  const std::string output_error = parse({"-o", "x.tiff"}).error;
  for (const graphics::SaveFormat* f : graphics::save_formats()) {
    const std::string name(f->name()), file = 'x' + std::string(f->extension());
    SCOPED_TRACE(name);
    EXPECT_EQ(names(parse({"--save", "d", "--format", name.c_str()})), name);
    EXPECT_NE(u.find(name), std::string::npos);
    EXPECT_NE(error.find(name), std::string::npos) << error;
    const options::Options o = parse({"-o", file.c_str()});
    ASSERT_EQ(o.outputs.size(), 1u) << o.error;
    EXPECT_EQ(o.outputs[0].format, f);
    EXPECT_NE(output_error.find(f->extension()), std::string::npos) << output_error;
  }
}

// -o FILE: the files named, each with the format its extension names.
TEST(Options, OutputFilesAndTheirExtensions) {
  const struct {
    std::vector<const char*> args;
    std::vector<std::string> outputs;  // "path format" each, when not an error
    std::string error;                 // part of the usage error's message
  } cases[] = {
      {{"-o", "out/fruit.png"}, {"out/fruit.png png"}, ""},
      {{"-oa.svg", "--output=b.png", "--output", "c.SvG"},
       {"a.svg svg", "b.png png", "c.SvG svg"},
       ""},
      {{"--out=x.png", "--save", "d"}, {"x.png png"}, ""},
      {{"-o", "-odd.png"}, {"-odd.png png"}, ""},
      {{"-o", "a.b/c.d.png"}, {"a.b/c.d.png png"}, ""},
      {{"-o", "x.jpg"}, {}, "-o x.jpg: unknown file type .jpg (.png"},
      {{"-o", "x.png.bak"}, {}, "unknown file type .bak"},
      {{"-o", "x"}, {}, "-o x: the file name needs an extension"},
      {{"-o", "a.png/x"}, {}, "needs an extension"},
      {{"-o", ".png"}, {}, "needs an extension"},
      {{"-o", "x."}, {}, "unknown file type ."},
      {{"-o", "out/"}, {}, "-o out/ names a folder"},
      {{"-o"}, {}, "-o needs a file name"},
      {{"-o", ""}, {}, "-o needs a file name"},
      {{"--output="}, {}, "-o needs a file name"},
      {{"-o", "--no-window"}, {}, "-o needs a file name"},
      {{"-o", "x.svg", "--format", "svg"}, {}, "--format needs --save"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(command_line(c.args));
    const options::Options o = parse(c.args);
    if (!c.error.empty()) {
      EXPECT_EQ(o.action, Action::kUsageError);
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      continue;
    }
    EXPECT_EQ(o.action, Action::kRun) << o.error;
    std::vector<std::string> got;
    for (const saving::Output& out : o.outputs) {
      got.push_back(out.path + " " + std::string(out.format->name()));
    }
    EXPECT_EQ(got, c.outputs);
  }
}

// --scale N: a whole number from 1 to 8, for the files written.
TEST(Options, ScaleOfThePngFiles) {
  const struct {
    std::vector<const char*> args;
    int scale;          // when not an error
    std::string error;  // part of the usage error's message
  } cases[] = {
      {{"--save", "d"}, 1, ""},
      {{"--save", "d", "--scale", "2"}, 2, ""},
      {{"--scale=8", "-o", "x.png"}, 8, ""},
      {{"--scale=1", "-o", "x.svg"}, 1, ""},
      {{"--scale", "3", "--scale", "4", "--save", "d"}, 4, ""},
      {{"--save", "d", "--scale", "0"}, 0, "from 1 to 8, not 0"},
      {{"--save", "d", "--scale", "9"}, 0, "from 1 to 8, not 9"},
      {{"--save", "d", "--scale", "16"}, 0, "not 16"},
      {{"--save", "d", "--scale", "02"}, 0, "not 02"},
      {{"--save", "d", "--scale", "+2"}, 0, "not +2"},
      {{"--save", "d", "--scale", "2x"}, 0, "not 2x"},
      {{"--save", "d", "--scale", " 2"}, 0, "not  2"},
      {{"--save", "d", "--scale="}, 0, "--scale needs a number"},
      {{"--save", "d", "--scale"}, 0, "--scale needs a number"},
      {{"--scale", "2"}, 0, "--scale needs --save DIR or -o FILE"},
      {{"--no-window", "--scale=2"}, 0, "--scale needs --save DIR or -o FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(command_line(c.args));
    const options::Options o = parse(c.args);
    if (!c.error.empty()) {
      EXPECT_EQ(o.action, Action::kUsageError);
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      continue;
    }
    EXPECT_EQ(o.action, Action::kRun) << o.error;
    EXPECT_EQ(o.scale, c.scale);
  }
}

TEST(Options, TerminalAndItsKinds) {
  using options::Terminal;
  const Terminal detect = nullptr;
  const auto kind = [](const char* name) {
    const Terminal k = graphics::find_terminal_picture(name);
    EXPECT_NE(k, nullptr) << name;
    return k;
  };
  const struct {
    std::vector<const char*> args;
    Action action;
    std::optional<Terminal> terminal;
    std::string error;
  } cases[] = {
      {{}, Action::kRun, std::nullopt, ""},
      {{"--terminal"}, Action::kRun, detect, ""},
      {{"--terminal=sixel"}, Action::kRun, kind("sixel"), ""},
      {{"--terminal=kitty", "--save", "d"}, Action::kRun, kind("kitty"), ""},
      {{"--terminal=cells"}, Action::kRun, kind("cells"), ""},
      {{"--terminal=sixel", "--terminal"}, Action::kRun, detect, ""},
      {{"--terminal=vt100"}, Action::kUsageError, std::nullopt, "sixel, kitty or cells"},
      {{"--terminal="}, Action::kRun, detect, ""},
      {{"--terminal", "--no-window"}, Action::kUsageError, detect, "exclude"},
      {{"--terminals"}, Action::kUsageError, std::nullopt, "unknown argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(command_line(c.args));
    const options::Options o = parse(c.args);
    EXPECT_EQ(o.action, c.action);
    if (c.action == Action::kRun) {
      EXPECT_EQ(o.terminal, c.terminal);
    }
    if (c.action == Action::kUsageError) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    }
  }
}

// --data FILE and --title TEXT.
TEST(Options, DataAndTitle) {
  const struct {
    std::vector<const char*> args;
    Action action;
    std::optional<std::string> data, title;
    std::string error;
  } cases[] = {
      {{"--data", "fruit.csv"}, Action::kRun, "fruit.csv", std::nullopt, ""},
      {{"--data=-"}, Action::kRun, "-", std::nullopt, ""},
      {{"--data", "-"}, Action::kRun, "-", std::nullopt, ""},
      {{"--data", "-x.csv"}, Action::kRun, "-x.csv", std::nullopt, ""},
      {{"--data=--odd.csv"}, Action::kRun, "--odd.csv", std::nullopt, ""},
      {{"--data", "a.csv", "--title", "Fruit sales"}, Action::kRun, "a.csv", "Fruit sales", ""},
      {{"--title=", "--data", "a.csv"}, Action::kRun, "a.csv", "", ""},
      {{"--title=--no-window", "--data", "a"}, Action::kRun, "a", "--no-window", ""},
      {{"--title", "--- Q1 ---", "--data", "a"}, Action::kRun, "a", "--- Q1 ---", ""},
      {{"--title", "-o", "--data", "a"}, Action::kRun, "a", "-o", ""},
      {{"--dat", "a", "--tit", "T"}, Action::kRun, "a", "T", ""},
      {{"--data"}, Action::kUsageError, std::nullopt, std::nullopt, "--data needs a file"},
      {{"--data="}, Action::kUsageError, std::nullopt, std::nullopt, "--data needs a file"},
      {{"--data", "--no-window"},
       Action::kUsageError,
       std::nullopt,
       std::nullopt,
       "--data needs a file"},
      // A forgotten TEXT, at the end or before another option.
      {{"--data", "a", "--title"}, Action::kUsageError, "a", std::nullopt, "--title needs a title"},
      {{"--title"}, Action::kUsageError, std::nullopt, std::nullopt, "--title needs a title"},
      {{"--title", "--no-window"},
       Action::kUsageError,
       std::nullopt,
       std::nullopt,
       "--title needs a title"},
      {{"--title", "--data", "a"},
       Action::kUsageError,
       std::nullopt,
       std::nullopt,
       "--title needs a title"},
      {{"--data", "a", "--title", "--sav=out"},
       Action::kUsageError,
       "a",
       std::nullopt,
       "--title needs a title"},
      {{"--data", "a", "--title", "--"},
       Action::kUsageError,
       "a",
       std::nullopt,
       "--title needs a title"},
      {{"--title", "T"}, Action::kUsageError, std::nullopt, "T", "--title needs --data FILE"},
      {{"--data", "a", "--data", "b"}, Action::kRun, "b", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(command_line(c.args));
    const options::Options o = parse(c.args);
    EXPECT_EQ(o.action, c.action);
    if (c.action == Action::kRun) {
      EXPECT_EQ(o.data, c.data);
      EXPECT_EQ(o.title, c.title);
    } else {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    }
  }
}

// The kinds --terminal takes, its message and the usage come from the one
// table of terminal picture kinds, so a kind added to it is named
// everywhere.
TEST(Options, TerminalKindNamesComeFromTheTable) {
  const std::string u = options::usage();
  const std::string error = parse({"--terminal=vt100"}).error;
  const std::vector<std::string_view> names = graphics::terminal_picture_names();
  ASSERT_FALSE(names.empty());
  for (const std::string_view n : names) {
    const std::string name(n);
    SCOPED_TRACE(name);
    const options::Options o = parse({("--terminal=" + name).c_str()});
    ASSERT_TRUE(o.terminal.has_value() && *o.terminal != nullptr) << o.error;
    EXPECT_EQ(graphics::terminal_picture_name(**o.terminal), name);
    EXPECT_NE(u.find(name), std::string::npos);
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

// The manual's list of kinds under --terminal, and the terminal guide's,
// are the table's, in its order.
TEST(Options, TheManualsNameTheTerminalKindsOfTheTable) {
  const auto slurp = [](const char* path) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + path);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string table_bars;
  std::vector<std::string> table;
  for (const std::string_view n : graphics::terminal_picture_names()) {
    if (!table_bars.empty()) table_bars += '|';
    table_bars += n;
    table.emplace_back(n);
  }
  // ".I KIND\nis\n.BR sixel ,\n.B kitty\nor\n.BR cells ;\n": the names
  // are the words of the .B and .BR lines, up to the one ending in ';'.
  const std::string man = slurp("man/chartmaker.1.in");
  const std::size_t at = man.find(".I KIND\nis\n");
  ASSERT_NE(at, std::string::npos) << "no list of kinds under --terminal";
  std::istringstream lines(man.substr(at));
  std::vector<std::string> listed;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string macro, name;
    words >> macro >> name;
    if (macro == ".B" || macro == ".BR") listed.push_back(name);
    if (line.ends_with(";")) break;
  }
  EXPECT_EQ(listed, table);
  EXPECT_NE(slurp("docs/terminal.md").find("`--terminal=" + table_bars + "`"), std::string::npos)
      << table_bars;
}

// The manual's -o names every format's extension, as the table has them.
TEST(Options, TheManualsOutputNamesEveryFormatOfTheTable) {
  std::ifstream in(std::string(SOURCE_DIR) + "/man/chartmaker.1.in");
  const std::string man(std::istreambuf_iterator<char>(in), {});
  const std::size_t at = man.find("in the format its extension names\n");
  ASSERT_NE(at, std::string::npos) << "no list of extensions under -o";
  const std::string list = man.substr(at, man.find("in any case", at) - at);
  for (const graphics::SaveFormat* f : graphics::save_formats()) {
    EXPECT_NE(list.find(' ' + std::string(f->extension()) + ' '), std::string::npos)
        << f->extension() << " is not in: " << list;
  }
}

TEST(Options, UsageNamesEveryOption) {
  const std::string u = options::usage();
  for (const char* word :
       {"--data FILE", "--title TEXT", "--save DIR", "--format LIST", "pie.svg",
        "-o, --output=FILE", "--scale N", "--no-window", "--terminal", "sixel", "kitty", "cells",
        "--help", "--version", "pie.png", "bar.png", "Exit status"}) {
    EXPECT_NE(u.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(u.back(), '\n');
}

}  // namespace
