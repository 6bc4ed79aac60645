// The console dialogue, as one table of typed input: what appears on
// standard output (exactly), what reaches the charts, and the remarks on
// the error output.
#include "app/dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/controls.h"
#include "tests/graphics/utf8_cases.h"

namespace {

using namespace std::string_literals;

// Standard output up to and including the prompt of item `items`; -1 stops
// after the title prompt, -2 after the count prompt.
std::string prompts(int items) {
  // The text grows step by step, so a shorter result is a prefix of a longer one: prompts(-2)
  // starts with prompts(-1), and prompts(2) starts with prompts(1).
  // PromptsAndRemarksReachOneTerminalInOrderBeforeEachRead relies on this when it cuts one off the
  // front of another.
  std::string s = "Title of chart?...\n";
  if (items == -1) {
    return s;
  }
  s += " Total no. of values? ( < 8)...";
  if (items == -2) {
    return s;
  }
  s += "To get a sectorgraph; Type label and corresponding value:";
  // For items == 0 the loop adds nothing and the text ends at the heading, which is what a chart
  // without values shows. For items == 2 it adds " \n1)... \n2)...", with no line break after the
  // last prompt, since the answer is typed behind it.
  for (int i = 1; i <= items; ++i) {
    s += " \n" + std::to_string(i) + ")...";
  }
  return s;
}

using controls::first_control;

// What readchart fills in, the values zeroed.
struct Chart {
  // Slot 0 takes the title and slots 1 to n the labels. The array is left uninitialised, so a test
  // may look at a slot only after a read that filled it.
  char lab[dialogue::kSlots][charts::kLabelSize];
  std::int16_t value[dialogue::kValues] = {};
  std::int16_t n = 0, max = 0;
  std::int32_t totval = 0;
  // Returns what readchart returns: true once the title, the count and every item have been read,
  // false when the input ends before that. Beware of the argument order: n and max have the same
  // type, and totval stands between them.
  bool read(std::istream& in, std::ostream& out, std::ostream& err) {
    return dialogue::readchart(in, out, err, lab, value, n, totval, max);
  }
};

// One script for the dialogue and what it must lead to. When complete is false, title, labels,
// values, total and max are not compared, so such cases leave them empty or 0; the output and the
// remarks are compared either way.
struct Case {
  const char* name;
  std::string input;
  bool complete;
  std::string out;
  // What reaches the charts (checked when complete).
  std::string title;
  // Counted from 0, while the chart counts items from 1 because the title has slot 0: labels[0] is
  // compared with lab[1] and values[0] with value[1].
  std::vector<std::string> labels;
  std::vector<int> values;
  // Wider than a single value needs: seven values of 32767 add up to 229369, far beyond 16 bits.
  int total;
  int max;
  // Each remark is one line holding this text; none when empty.
  std::vector<std::string> remarks;
};

// Spelled out in full although it equals prompts(3), so the cases using it do not depend on that
// helper. It has to stay above kCases, which copies it while the globals of this source are
// initialised from top to bottom.
const std::string kFruitOut =
    "Title of chart?...\n Total no. of values? ( < 8)...To get a sectorgraph; Type label and "
    "corresponding value: \n1)... \n2)... \n3)...";

// clang-format off
const std::vector<Case> kCases = {
    {"typical run, one item a line", "Fruit\n3\napple 10\npear 20\nplum 30\n", true, kFruitOut,
     "Fruit", {"apple", "pear", "plum"}, {10, 20, 30}, 60, 30, {}},
    {"label and value on two lines", "Fruit\n3\napple\n10\npear\n\n  20\nplum\t\n30\n", true,
     kFruitOut, "Fruit", {"apple", "pear", "plum"}, {10, 20, 30}, 60, 30, {}},
    {"everything after the title on one line, no final line break",
     "Fruit sales\n2 apple 10 pear 20", true, prompts(2), "Fruit sales", {"apple", "pear"},
     {10, 20}, 30, 20, {}},
    {"carriage returns end lines and words", "Fruit\r\n3\r\napple 10\r\npear\r\n20\r\nplum 30\r\n",
     true, kFruitOut, "Fruit", {"apple", "pear", "plum"}, {10, 20, 30}, 60, 30, {}},
    {"empty title", "\n1\nx 5\n", true, prompts(1), "", {"x"}, {5}, 5, 5, {}},
    {"only the CR that ends a line is dropped", "A\rB\r\n0\n", true, prompts(0), "A\rB", {},
     {}, 0, 0, {}},
    {"counts of 8 and 9 are read again without a word", "T\n8\n9 3\na 1\nb 2\nc 3\n", true,
     prompts(3), "T", {"a", "b", "c"}, {1, 2, 3}, 6, 3, {}},
    {"count of 7", "T\n7\na 1\nb 2\nc 3\nd 4\ne 5\nf 6\ng 7\n", true, prompts(7), "T",
     {"a", "b", "c", "d", "e", "f", "g"}, {1, 2, 3, 4, 5, 6, 7}, 28, 7, {}},
    {"count of 0", "T\n0\n", true, prompts(0), "T", {}, {}, 0, 0, {}},
    {"negative count", "T\n-3\n", true, prompts(0), "T", {}, {}, 0, 0, {}},
    {"counts beyond 16 and 64 bits are still 8 or more",
     "T\n65539\n18446744073709551617\n99999999999999999999999999999\n+1\nx 5\n", true, prompts(1),
     "T", {"x"}, {5}, 5, 5, {}},
    {"huge negative count", "T\n-99999999999999999999999999999\n", true, prompts(0), "T", {}, {},
     0, 0, {}},
    {"a word for the count drops the rest of its line", "T\nthree 4 5\n2\na 1\nb 2\n", true,
     prompts(2), "T", {"a", "b"}, {1, 2}, 3, 2,
     {"a whole number is expected for the count"}},
    {"a word for a value, and digits with letters",
     "T\n2\napple ten\n10\npear 12abc 99\n3.5\n7\n", true, prompts(2), "T", {"apple", "pear"},
     {10, 7}, 17, 10,
     {"a whole number is expected for the value of item 1",
      "a whole number is expected for the value of item 2",
      "a whole number is expected for the value of item 2"}},
    {"negative and too large values are read again", "T\n2\na -5\n5\nb 32768\n40000000000000000000\n32767\n",
     true, prompts(2), "T", {"a", "b"}, {5, 32767}, 32772, 32767,
     {"value of item 1 must be a whole number from 0 to 32767",
      "value of item 2 must be a whole number from 0 to 32767",
      "value of item 2 must be a whole number from 0 to 32767"}},
    {"the total does not wrap at 16 bits",
     "T\n7\na 32767\nb 32767\nc 32767\nd 32767\ne 32767\nf 32767\ng +32767\n", true, prompts(7),
     "T", {"a", "b", "c", "d", "e", "f", "g"}, {32767, 32767, 32767, 32767, 32767, 32767, 32767},
     229369, 32767, {}},
    {"all values 0", "T\n3\na 0\nb -0\nc 000\n", true, prompts(3), "T", {"a", "b", "c"},
     {0, 0, 0}, 0, 0, {}},
    {"long title and label keep 14 characters",
     "A very long chart title\n1\nabcdefghijklmnopqrstuvwxyz 1\n", true, prompts(1),
     "A very long ch", {"abcdefghijklmn"}, {1}, 1, 1,
     {"the title was longer than 14 characters and was shortened to \"A very long ch\"",
      "label 1 was longer than 14 characters and was shortened to \"abcdefghijklmn\""}},
    {"exactly 14 characters, with a CR, are kept whole", "Fourteen chars\r\n1\nabcdefghijklmn 1\n",
     true, prompts(1), "Fourteen chars", {"abcdefghijklmn"}, {1}, 1, 1, {}},
    {"a title line of thousands of characters", std::string(5000, 'x') + "\n1\na 1\n", true,
     prompts(1), std::string(14, 'x'), {"a"}, {1}, 1, 1, {"the title was longer"}},
    {"UTF-8 is counted in characters, never cut inside one",
     "Äpfel und Birnen\n3\nÄÖÜäöüßÄÖÜäöüßÄ 1\n€€€€€€€€€€€€€€€ 2\n"
     "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E"
     "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E"
     "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E 3\n",
     true, prompts(3), "Äpfel und Birn",
     {"ÄÖÜäöüßÄÖÜäöüß", "€€€€€€€€€€€€€€",
      "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E"
      "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E"
      "\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E\xF0\x9F\x8D\x8E"},
     {1, 2, 3}, 6, 3,
     {"the title was longer", "label 1 was longer", "label 2 was longer",
      "label 3 was longer"}},
    {"a base and a combining mark are stored as one precomposed character",
     "Cafe\u0301\n1\nu\u0308ber 2\n", true, prompts(1), "Caf\xC3\xA9", {"\xC3\xBC" "ber"},
     {2}, 2, 2, {}},
    {"the limit counts characters after NFC: fourteen e + U+0301 are kept whole",
     "T\n1\n"
     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 1\n",
     true, prompts(1), "T", {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
     {1}, 1, 1, {}},
    {"a mark with no precomposed form stays after its base, the two one character",
     "q\u0303qqqqqqqqqqqqq\n0\n", true, prompts(0), "q\u0303qqqqqqqqqqqqq", {}, {}, 0, 0, {}},
    {"fourteen CJK characters are kept whole",
     "\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE9\x98\xAA\xE4\xBA\xAC\xE9\x83\xBD"
     "\xE5\x90\x8D\xE5\x8F\xA4\xE5\xB1\x8B\xE6\x9C\xAD\xE5\xB9\x8C\xE7\xA5\x9E"
     "\xE6\x88\xB8\xE7\xA6\x8F\n0\n",
     true, prompts(0),
     "\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE9\x98\xAA\xE4\xBA\xAC\xE9\x83\xBD"
     "\xE5\x90\x8D\xE5\x8F\xA4\xE5\xB1\x8B\xE6\x9C\xAD\xE5\xB9\x8C\xE7\xA5\x9E"
     "\xE6\x88\xB8\xE7\xA6\x8F",
     {}, {}, 0, 0, {}},
    {"short UTF-8 texts are kept whole", "Größe\n1\nÄpfel 4\n", true, prompts(1), "Größe",
     {"Äpfel"}, {4}, 4, 4, {}},
    {"bytes that are not UTF-8 are stored as '?'",
     "ab\xFF\xFE" "cd\n2\nx\xC3(\xE2\x82 1\nnul\0x 2\n"s, true, prompts(2), "ab??cd",
     {"x?(??", "nul?x"}, {1, 2}, 3, 2,
     {"the title is not valid UTF-8; stored as \"ab??cd\"", "label 1 is not valid UTF-8",
      "label 2 holds a NUL byte, which a text cannot; stored as \"nul?x\""}},
    {"a long text of invalid bytes is shortened too", std::string(20, '\xFF') + "\n0\n", true,
     prompts(0), std::string(14, '?'), {}, {}, 0, 0,
     {"the title is not valid UTF-8", "the title was longer"}},
    // The end of the input at each step.
    {"no input at all", "", false, prompts(-1), "", {}, {}, 0, 0, {}},
    {"end before the count", "Fruit\n", false, prompts(-2), "", {}, {}, 0, 0, {}},
    {"end while counts of 8 or more are read again", "Fruit\n8\n12\n", false, prompts(-2), "",
     {}, {}, 0, 0, {}},
    {"end after a word for the count", "Fruit\nmany", false, prompts(-2), "", {}, {}, 0, 0,
     {"a whole number is expected for the count"}},
    {"end before the first label", "Fruit\n3\n", false, prompts(1), "", {}, {}, 0, 0, {}},
    {"end between label and value", "Fruit\n3\napple", false, prompts(1), "", {}, {}, 0, 0, {}},
    {"end before the last item", "Fruit\n3\napple 10\npear 20\n", false, prompts(3), "", {}, {},
     0, 0, {}},
    {"end after a value out of range", "Fruit\n1\napple 99999\n", false, prompts(1), "", {}, {},
     0, 0, {"from 0 to 32767"}},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the gtest base, which supplies GetParam. Each table has a fixture of its own
// because the parameter types differ.
class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, StandardOutputChartDataAndRemarks) {
  const Case& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out, err;
  char lab[dialogue::kSlots][charts::kLabelSize];
  // Leaves no NUL anywhere in the slots, so a text stored without its terminator runs on into '#'
  // and fails the comparison below instead of passing by luck.
  std::memset(lab, '#', sizeof lab);
  std::int16_t value[dialogue::kValues];
  for (auto& v : value) {
    v = 0x5555;  // slots the dialogue must not touch keep this
  }
  // Slot 0 belongs to the title and has no value. It starts at 0 instead of the pattern, and the
  // check after the run expects it to be 0 still.
  value[0] = 0;
  // No case expects a count of -99, so a run that completes without setting n is noticed. Even the
  // negative counts in the table must arrive as 0.
  std::int16_t n = -99, max = 0;
  std::int32_t totval = 0;

  const bool complete = dialogue::readchart(in, out, err, lab, value, n, totval, max);

  EXPECT_EQ(complete, c.complete);
  // Compared for unfinished runs as well: the output must stop at the prompt whose answer was
  // missing. "Fruit\n3\napple 10\npear 20\n" ends with the prompt of item 3 on show.
  EXPECT_EQ(out.str(), c.out);
  if (c.complete) {
    EXPECT_EQ(std::string(lab[0]), c.title);
    // Has to be an ASSERT, since it leaves the test on a mismatch: the loop below indexes the
    // expected labels by n, and a larger n would read past their end.
    ASSERT_EQ(n, static_cast<int>(c.labels.size()));
    for (int i = 1; i <= n; ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      EXPECT_EQ(std::string(lab[i]), c.labels[i - 1]);
      EXPECT_EQ(value[i], c.values[i - 1]);
    }
    EXPECT_EQ(totval, c.total);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(value[0], 0);
    // Slots behind the last item must still hold the pattern. With n = 3 the check starts at slot
    // 4; with the pattern gone, the dialogue wrote beyond the count it accepted.
    for (int i = n + 1; i < dialogue::kValues; ++i) {
      EXPECT_EQ(value[i], 0x5555) << "slot " << i;
    }
  }

  std::vector<std::string> lines;
  // The error output is cut into lines so that the k-th remark can be held against the k-th
  // expected text. getline also accepts a last line without a line break, which is why the ending
  // is checked separately below.
  std::istringstream remarks(err.str());
  for (std::string line; std::getline(remarks, line);) {
    lines.push_back(line);
  }
  EXPECT_EQ(first_control(err.str()), std::string::npos) << err.str();
  // Missing and surplus remarks both fail here. The test stops on a mismatch because the loop
  // below uses one index for both vectors.
  ASSERT_EQ(lines.size(), c.remarks.size()) << err.str();
  EXPECT_TRUE(err.str().empty() || err.str().back() == '\n');
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A search inside the line, so a case can give just the telling part, such as "the title was
    // longer", and leave out the wording around it.
    EXPECT_NE(lines[k].find(c.remarks[k]), std::string::npos) << lines[k];
    // rfind with position 0 can match only at the very start, so this is a test for the prefix
    // that does not search the rest of the line.
    EXPECT_EQ(lines[k].rfind("chartmaker: ", 0), 0u) << lines[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Dialogue, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // gtest accepts only letters, digits and underscores in a test name, so
                           // "count of 7" becomes "count_of_7". Names must also be unique: two
                           // cases whose names differ just in punctuation would collide here.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast is needed because isalnum is undefined for negative
                             // arguments, which a plain char holding a non-ASCII byte can be.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// A title or label typed with control characters: what is stored keeps
// them (the charts draw no control), but each remark quoting it shows them
// as escapes, so a terminal reading the remark acts on none.
struct Control {
  const char* name;
  std::string line;   // a title, or a label word with "L\n1\n" before it
  // Includes the quotation marks around the text, so a match fixes where the quoted text starts
  // and ends and nothing can be hidden before or after it.
  std::string shown;  // how the remarks quote what was stored
};

// clang-format off
const std::vector<Control> kControls = {
    {"an OSC window title and a screen clear, then a byte that is not UTF-8",
     "A\033]0;owned\007\033[2J\377BCDEFGHIJKLMNOP", R"("A\x1B]0;owned\x07\x1B[2")"},
    {"tab, CR and backslash", "a\tb\rc\\dzzzzzzzzzzzz", R"("a\tb\rc\\dzzzzzzz")"},
    {"DEL and other C0 controls", "\x7F\x01\x08\x0B\x0C\x1Fzzzzzzzzzzz",
     R"("\x7F\x01\x08\x0B\x0C\x1Fzzzzzzzz")"},
    {"C1 controls: CSI, NEL and U+0080", "\u009B2J\u0085\u0080zzzzzzzzzzzz",
     R"("\u009B2J\u0085\u0080zzzzzzzzz")"},
    {"a label word", "L\n1\nx\033[31mred\033[0m\033c 1", R"("x\x1B[31mred\x1B[0m\x1B")"},
    {"NUL is stored as '?'", "\033\0zzzzzzzzzzzzzzz"s, R"("\x1B?zzzzzzzzzzzz")"},
    {"bidirectional embeddings, overrides and isolates",
     "A\u202A\u202B\u202C\u202D\u202Eb\u2066\u2067\u2068\u2069cdefgh",
     R"("A\u202A\u202B\u202C\u202D\u202Eb\u2066\u2067\u2068\u2069cde")"},
    {"a label that turns its remark around with U+202E",
     "L\n1\nexe.\u202Etxt.invoice-march 1", R"("exe.\u202Etxt.invoi")"},
};
// clang-format on

void PrintTo(const Control& c, std::ostream* os) { *os << c.name; }

class DialogueControls : public testing::TestWithParam<Control> {};

TEST_P(DialogueControls, RemarksShowControlCharactersAsEscapes) {
  const Control& c = GetParam();
  // The same tail serves both kinds of case. A title is followed by the count 0 and the dialogue
  // is complete; a case that brings its own "L\n1\n" and a label with its value just gets its line
  // end from it.
  std::istringstream in(c.line + "\n0\n1\nx 1\n");
  std::ostringstream out, err;
  Chart chart;
  ASSERT_TRUE(chart.read(in, out, err));
  EXPECT_EQ(first_control(err.str()), std::string::npos) << err.str();
  // The prompts serve as the yardstick: standard output may hold a control character no earlier
  // than they do. chart.n is 0 for the titles and 1 for the labels, so the prompts match either
  // kind of case.
  EXPECT_EQ(first_control(out.str()), first_control(prompts(chart.n)));
  std::istringstream remarks(err.str());
  int quoting = 0;
  for (std::string line; std::getline(remarks, line);) {
    // Remarks that quote nothing are passed over. The two phrases mark those that do: one for text
    // whose bytes were replaced, one for text that was cut.
    if (line.find("stored as") == std::string::npos &&
        line.find("shortened to") == std::string::npos)
      continue;
    ++quoting;
    // The quote must be the final stored text. In the first case the 14 characters kept are A,
    // ESC, "]0;owned", BEL, ESC, "[" and "2", so the quotation closes right after the 2 although
    // the typed sequence went on.
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
  }
  // Without this a case that causes no quoting remark would pass with nothing checked.
  EXPECT_GT(quoting, 0) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueControls, testing::ValuesIn(kControls),
                         [](const testing::TestParamInfo<Control>& info) {
                           return std::to_string(info.index);
                         });

// Any bytes, valid UTF-8 or not, as a message shows them.
TEST(Visible, EscapesWhatATerminalWouldObeyAndNothingElse) {
  // Pairs of input and expected display. They are std::string, not char pointers, so that a NUL
  // can be part of a text: the literal with \0 carries the s suffix, as a conversion from a plain
  // pointer would stop at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, é € 😀 and a no-break space \u00A0",
       "plain text, é € 😀 and a no-break space \u00A0"},
      {"\033[2J\007", R"(\x1B[2J\x07)"},
      {"\t\n\r\\", R"(\t\n\r\\)"},
      {"a\0b\x7F"s, R"(a\x00b\x7F)"},
      {"\u0085\u009B\u009F\u00A0", "\\u0085\\u009B\\u009F\u00A0"},
      // The bidirectional controls but not their neighbours, nor the
      // marks (LRM, RLM), which reorder nothing beyond themselves.
      {"\u2029\u202A\u202E\u202F \u2065\u2066\u2069\u206A \u200E\u200F",
       "\u2029\\u202A\\u202E\u202F \u2065\\u2066\\u2069\u206A \u200E\u200F"},
      // An 8-bit CSI on its own, as a terminal in 8-bit mode would take it,
      // and other bytes that are not UTF-8.
      {"\x9B"
       "31m \xFF \xC2",
       R"(\x9B31m \xFF \xC2)"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(dialogue::visible(text), shown);
    EXPECT_EQ(first_control(dialogue::visible(text)), std::string::npos);
  }
}

// A label line that goes on past a word that is not a number was likely
// meant as a label of two words: the remark says that a label is one word.
// Elsewhere the remark is as before.
TEST(Dialogue, ALabelLineOfMoreWordsSaysALabelIsOneWord) {
  const std::string one_word =
      "chartmaker: a whole number is expected for the value of item 1 (a label is one word); "
      "type it again\n";
  const std::string plain =
      "chartmaker: a whole number is expected for the value of item 1; type it again\n";
  const struct {
    std::string items;  // after "T\n1\n"
    std::string label;
    std::string remarks;
  } cases[] = {
      {"green apple 10\n10\n", "green", one_word},
      {"green apple pie 10\n10\n", "green", one_word},
      {"green\tapple\t10\r\n10\n", "green", one_word},
      {"green apple\n10\n", "green", plain},           // label and one word: a mistyped value
      {"green apple \t\r\n10\n", "green", plain},      // blanks after it are no word
      {"green\napple 10\n10\n", "green", plain},       // the value on a line of its own
      {"apple x\ny z\n10\n", "apple", plain + plain},  // only the label's line
      {"apple 10 pear\n", "apple", ""},                // a word after the value is the next answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dialogue::visible(c.items));
    std::istringstream in("T\n1\n" + c.items);
    std::ostringstream out, err;
    char lab[dialogue::kSlots][charts::kLabelSize];
    std::int16_t value[dialogue::kValues] = {};
    std::int16_t n = 0, max = 0;
    std::int32_t totval = 0;
    ASSERT_TRUE(dialogue::readchart(in, out, err, lab, value, n, totval, max));
    EXPECT_EQ(std::string(lab[1]), c.label);
    EXPECT_EQ(value[1], 10);
    EXPECT_EQ(err.str(), c.remarks);
  }
}

// The window's title: the chart's title as typed, less what a title bar
// cannot show (controls, bytes that are not UTF-8).
TEST(WindowTitle, TheChartsTitleWithoutControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"Fruit", "Fruit \u2014 Chart maker"},
      {"", "Chart maker"},
      {"Fruit sales", "Fruit sales \u2014 Chart maker"},
      {"\u00C9t\u00E9 \u65E5\u672C \u05E9\u05DC\u05D5\u05DD \U0001F600",
       "\u00C9t\u00E9 \u65E5\u672C \u05E9\u05DC\u05D5\u05DD \U0001F600 \u2014 Chart maker"},
      {"a\tb\nc\rd", "abcd \u2014 Chart maker"},
      {"\033]0;owned\007x", "]0;ownedx \u2014 Chart maker"},
      {"a\0b\x7F"s, "ab \u2014 Chart maker"},
      {"\u0085\u009Bx\u00A0", "x\u00A0 \u2014 Chart maker"},
      // Direction marks and isolates are text a title bar lays out.
      {"\u2067\u05D0\u2069\u200F", "\u2067\u05D0\u2069\u200F \u2014 Chart maker"},
      {"\x9B"
       "31m\xFF\xC2",
       "31m \u2014 Chart maker"},
      {"\t\x01\x1B", "Chart maker"},
  };
  for (const auto& [title, want] : cases) {
    EXPECT_EQ(dialogue::window_title(title), want) << dialogue::visible(title);
  }
}

// Characters as they are, each byte of a malformed sequence as \xHH: the
// program's one UTF-8 check, as the text code and the SVG writer make it.
TEST(Visible, MalformedUtf8ByteByByte) {
  for (const utf8_cases::Case& c : utf8_cases::cases()) {
    // The expected text is put together from the pieces of the case: a valid piece is taken over
    // unchanged, while an invalid one turns into an escape per byte, so two bad bytes in a row
    // give two escapes and not one for the sequence.
    std::string want;
    for (const utf8_cases::Piece& p : c.pieces) {
      if (p.valid) {
        want += p.bytes;
        continue;
      }
      for (char b : p.bytes) {
        // Room for a backslash, an x, two hexadecimal digits and the closing NUL.
        char hex[5];
        // Through unsigned char, because a negative char would be widened with its sign and 0xFF
        // would print as FFFFFFFF, cut off by the buffer.
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
        want += hex;
      }
    }
    EXPECT_EQ(dialogue::visible(c.text()), want) << c.name;
  }
}

// Titles keep their first 14 characters as a reader counts them: grapheme
// clusters, each a first code point and at most 30 more.
struct Cluster {
  // The title is also used as a label by the test, so it must hold no space or line break. The
  // remarks are those for a single use of the text, in the order they appear.
  const char* name;
  std::string title;
  std::string stored;
  std::vector<std::string> remarks;
};

std::string repeat(const std::string& s, int times) {
  std::string r;
  for (int k = 0; k < times; ++k) r += s;
  return r;
}

const std::string kFamily = "\U0001F468\u200D\U0001F469";  // man, ZWJ, woman
// Four people and three joiners: 7 code points and 25 bytes that count as one character. Two
// hundred of them make 5000 bytes.
const std::string kFamily4 = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
// U+FB2C is excluded from composition, so NFC takes it apart and does not put it back together.
// The stored text is therefore longer than the typed one: 6 bytes for 3 in UTF-8.
const std::string kShin = "\u05E9\u05BC\u05C1";  // U+FB2C after NFC: shin, dagesh, shin dot

// clang-format off
const std::vector<Cluster> kClusters = {
    {"five pointed Hebrew letters of 3 code points each", repeat("\uFB2C", 5), repeat(kShin, 5),
     {}},
    {"fourteen pointed letters are kept whole, the fifteenth goes whole",
     repeat("\uFB2C", 15), repeat(kShin, 14), {"longer than 14 characters"}},
    {"a joined family as the fourteenth character is kept whole", "abcdefghijklm" + kFamily,
     "abcdefghijklm" + kFamily, {}},
    {"a joined family as the fifteenth goes whole", "abcdefghijklmn" + kFamily,
     "abcdefghijklmn", {"longer than 14 characters"}},
    {"a family of four, one character", "abcdefghijklm" + kFamily4 + "x",
     "abcdefghijklm" + kFamily4, {"longer than 14 characters"}},
    {"a flag is one character of two code points", repeat("\U0001F1E9\U0001F1EA", 15),
     repeat("\U0001F1E9\U0001F1EA", 14), {"longer than 14 characters"}},
    {"a letter with 120 marks is valid UTF-8 and keeps 30",
     "x" + repeat("\u0316", 120) + "yz", "x" + repeat("\u0316", 30) + "yz",
     {"has a character of more than 30 marks, which keeps its first 30"}},
    {"the 30 marks are counted after NFC: e, U+0301 and 30 marks below keep them all",
     "e\u0301" + repeat("\u0316", 30), "\u00E9" + repeat("\u0316", 30), {}},
    {"a letter with 5000 marks, then more letters: all are kept but the marks beyond 30",
     "x" + repeat("\u0316", 5000) + "abcdefghijklmnop",
     "x" + repeat("\u0316", 30) + "abcdefghijklm",
     {"has a character of more than 30 marks", "longer than 14 characters"}},
    {"fourteen characters of 31 code points fill a slot to the last byte",
     repeat("\U0001F468" + repeat("\U000E0100", 30), 14),
     repeat("\U0001F468" + repeat("\U000E0100", 30), 14), {}},
    {"a mark with nothing before it is a character", "\u0301" + repeat("b", 14),
     "\u0301" + repeat("b", 13), {"longer than 14 characters"}},
    // Texts of thousands of bytes, whose buffer fills up in the middle of a
    // character: that cut is no invalid UTF-8.
    {"a thousand emoji", repeat("\U0001F600", 1000), repeat("\U0001F600", 14),
     {"longer than 14 characters"}},
    {"a letter, then two thousand CJK characters", "x" + repeat("\u6F22", 2000),
     "x" + repeat("\u6F22", 13), {"longer than 14 characters"}},
    {"two hundred joined families", repeat(kFamily4, 200), repeat(kFamily4, 14),
     {"longer than 14 characters"}},
};
// clang-format on

void PrintTo(const Cluster& c, std::ostream* os) { *os << c.name; }

class DialogueClusters : public testing::TestWithParam<Cluster> {};

TEST_P(DialogueClusters, TitleAndLabelKeepTheirFirst14Characters) {
  const Cluster& c = GetParam();
  // The same text as a title and as a label: a word, so without spaces.
  std::istringstream in(c.title + "\n1\n" + c.title + " 1\n");
  std::ostringstream out, err;
  Chart chart;
  ASSERT_TRUE(chart.read(in, out, err));
  EXPECT_EQ(out.str(), prompts(1));
  EXPECT_EQ(std::string(chart.lab[0]), c.stored);
  // Title and label must come out the same, so the limit of 14 characters and the 30 marks apply
  // to both ways of reading a text.
  EXPECT_EQ(std::string(chart.lab[1]), c.stored);
  std::vector<std::string> lines;
  std::istringstream remarks(err.str());
  for (std::string line; std::getline(remarks, line);) lines.push_back(line);
  // The text is read twice, so each remark is due twice. This also guards the modulo below: a case
  // without remarks leaves no lines, and the loop that would divide by 0 is not entered.
  ASSERT_EQ(lines.size(), 2 * c.remarks.size()) << err.str();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& want = c.remarks[k % c.remarks.size()];
    EXPECT_NE(lines[k].find(want), std::string::npos) << lines[k];
    // These texts are valid UTF-8, so a remark saying otherwise would mean that a character split
    // by the reading or the shortening was taken for a malformed one.
    EXPECT_EQ(lines[k].find("valid UTF-8"), std::string::npos) << lines[k];
    EXPECT_EQ(
        lines[k].rfind(k < c.remarks.size() ? "chartmaker: the title " : "chartmaker: label 1 ", 0),
        0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueClusters, testing::ValuesIn(kClusters),
                         [](const testing::TestParamInfo<Cluster>& info) {
                           return std::to_string(info.index);
                         });

// Every prompt is on the output before the answer to it is read: the input
// checks, at each read, that what was written so far has been flushed.
class WatchingBuf : public std::streambuf {
 public:
  // Keeps a reference to the buffer it watches, so that buffer has to be declared before this one
  // and outlive it.
  WatchingBuf(std::string text, std::stringbuf& out) : text_(std::move(text)), out_(out) {}
  std::vector<std::string> seen;  // output flushed when each input line is first read

 protected:
  // Hands out one character at a time, so each is asked for exactly once.
  int_type underflow() override {
    // The end is reported without adding to seen, so asking again at the end of the input changes
    // nothing.
    if (at_ == text_.size()) {
      return traits_type::eof();
    }
    // True for the first character of the text and for one right after a line break, so seen gets
    // one entry per input line. The entry is made before the character is handed over, which shows
    // what was visible before the answer could be known.
    if (at_ == 0 || text_[at_ - 1] == '\n') {
      seen.push_back(out_.str());
    }
    ch_ = text_[at_++];
    // The read area is just this one character. Once it is consumed the stream has to call
    // underflow again, so reading ahead by the caller shows up as an entry made too early.
    setg(&ch_, &ch_, &ch_ + 1);
    // to_int_type keeps a byte of 0xFF apart from the end-of-file value; returning the char itself
    // could confuse the two.
    return traits_type::to_int_type(ch_);
  }

 private:
  std::string text_;
  std::stringbuf& out_;
  std::size_t at_ = 0;
  char ch_ = 0;
};

// An output buffer that only passes text on when flushed.
class HoldingBuf : public std::stringbuf {
 public:
  explicit HoldingBuf(std::stringbuf& sink) : sink_(sink) {}

 protected:
  // Runs when the stream is flushed. Text that is written but not flushed stays in this buffer and
  // is absent from the sink, which is how a forgotten flush becomes visible.
  int sync() override {
    sink_.sputn(str().data(), static_cast<std::streamsize>(str().size()));
    // Emptied after passing the text on; otherwise the next flush would send the same text a
    // second time.
    str("");
    // 0 reports success. A result of -1 would make the stream set its badbit, and later output
    // would be dropped.
    return 0;
  }

 private:
  std::stringbuf& sink_;
};

TEST(DialogueFlush, EachPromptIsFlushedBeforeItsAnswerIsRead) {
  std::stringbuf flushed;
  WatchingBuf inbuf("Fruit\n3\napple 10\npear\n20\nplum 30\n", flushed);
  HoldingBuf outbuf(flushed);
  std::istream in(&inbuf);
  std::ostream out(&outbuf);
  std::ostringstream err;
  Chart chart;
  ASSERT_TRUE(chart.read(in, out, err));
  // One entry for each of the six input lines. prompts(2) stands twice because "pear" and "20" are
  // on separate lines and no new prompt comes between a label and its value.
  const std::vector<std::string> expected = {prompts(-1), prompts(-2), prompts(1),
                                             prompts(2),  prompts(2),  prompts(3)};
  EXPECT_EQ(inbuf.seen, expected);
}

// Prompts and remarks written to one terminal, as a user sees them: each
// reaches it in the order made, and all before the input that follows is
// read, whether that input comes a character at a time (a terminal) or is
// all at hand (a file).
TEST(DialogueFlush, PromptsAndRemarksReachOneTerminalInOrderBeforeEachRead) {
  // Two mistakes, one at each kind of number: "many" for the count, and "x" for the value of
  // apple, whose correction 10 follows on a line of its own.
  const std::string input = "Fruit\nmany\n2\napple x\n10\npear 20\n";
  const std::string count_remark =
      "chartmaker: a whole number is expected for the count; type it again\n";
  const std::string value_remark =
      "chartmaker: a whole number is expected for the value of item 1; type it again\n";
  // What the terminal shows when each line of the input is first read.
  const std::string at_many = prompts(-2);
  const std::string at_2 = at_many + count_remark;
  // Adds just the part of the output that is new once the count is accepted. prompts(-2) is
  // already on the terminal, so its length is cut from the front of prompts(1), leaving the
  // heading and the prompt of item 1.
  const std::string at_apple = at_2 + prompts(1).substr(prompts(-2).size());
  const std::string at_10 = at_apple + value_remark;
  const std::string at_pear = at_10 + " \n2)...";
  for (bool at_hand : {false, true}) {
    SCOPED_TRACE(at_hand ? "input at hand" : "a character at a time");
    std::stringbuf terminal;
    WatchingBuf slow(input, terminal);
    std::stringbuf fast(input);
    // Both streams pass their text to the same sink, so the order on the terminal is the order of
    // the flushes. A remark flushed later than the prompt after it would show up in the wrong
    // place.
    HoldingBuf outbuf(terminal), errbuf(terminal);
    // The cast gives both branches a common type: pointers to two different buffer classes do not
    // convert to each other, but both convert to their base.
    std::istream in(at_hand ? static_cast<std::streambuf*>(&fast) : &slow);
    std::ostream out(&outbuf), err(&errbuf);
    Chart chart;
    ASSERT_TRUE(chart.read(in, out, err));
    // Nothing in the test flushes the streams, so whatever readchart left unflushed on return
    // would be missing here. This holds for both kinds of input.
    EXPECT_EQ(terminal.str(), at_pear);
    // The plain string buffer keeps no record of its reads, so the step-by-step comparison is
    // possible only with the slow one.
    if (!at_hand) {
      const std::vector<std::string> expected = {prompts(-1), at_many, at_2,
                                                 at_apple,    at_10,   at_pear};
      EXPECT_EQ(slow.seen, expected);
    }
  }
}

// Many mistyped lines: a remark for each, whole and in order, written in a
// few batches rather than a write each.
class CountingBuf : public std::stringbuf {
 public:
  int writes = 0;

 protected:
  // Counts the flush and leaves the text in place, so str() still returns everything written when
  // the run is over.
  int sync() override {
    ++writes;
    return 0;
  }
};

TEST(DialogueFlush, ManyMistypedLinesGiveAWholeRemarkEachInFewWrites) {
  constexpr int kLines = 200'000;
  std::string input = "T\n";
  // Each "x" is a word where the count is due, so it earns a remark and the count is read again.
  // The valid count and its one item come after the last of them.
  for (int k = 0; k < kLines; ++k) input += "x\n";
  input += "1\na 1\n";
  std::istringstream in(input);
  std::ostringstream out;
  CountingBuf errbuf;
  std::ostream err(&errbuf);
  Chart chart;
  ASSERT_TRUE(chart.read(in, out, err));
  const std::string line = "chartmaker: a whole number is expected for the count; type it again\n";
  const std::string& got = errbuf.str();
  // The length is checked first, so the loop below stays within the text and ends exactly at its
  // end.
  ASSERT_EQ(got.size(), line.size() * kLines);
  // Walks the output one remark at a time. The first remark that is torn, mixed up or out of step
  // ends the test, instead of reporting the same failure for the many after it.
  for (std::size_t at = 0; at < got.size(); at += line.size())
    ASSERT_EQ(got.compare(at, line.size(), line), 0) << "at byte " << at;
  // A remark is 68 bytes, so 200,000 of them make 13,600,000. Divided by 65536 that is 207, plus 2
  // gives 209, and doubled 418: the bound allows about two flushes for every 64 KiB, where a flush
  // per remark would need 200,000.
  EXPECT_LT(errbuf.writes, 2 * (kLines * static_cast<int>(line.size()) / 65536 + 2));
  // However often the count is mistyped, its prompt is not repeated on standard output.
  EXPECT_EQ(out.str(), prompts(1));
}

}  // namespace
