// The console dialogue, as one table of typed input: what appears on
// standard output (exactly), what reaches the charts, and the remarks on
// the error output.
#include "app/dialogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Standard output up to and including the prompt of item `items`; -1 stops
// after the title prompt, -2 after the count prompt.
std::string prompts(int items) {
  std::string s = "Title of chart?...\n";
  if (items == -1) {
    return s;
  }
  s += " Total no. of values? ( < 8)...";
  if (items == -2) {
    return s;
  }
  s += "To get a sectorgraph; Type label and corresponding value:";
  for (int i = 1; i <= items; ++i) {
    s += " \n" + std::to_string(i) + ")...";
  }
  return s;
}

struct Case {
  const char* name;
  std::string input;
  bool complete;
  std::string out;
  // What reaches the charts (checked when complete).
  std::string title;
  std::vector<std::string> labels;
  std::vector<int> values;
  int total;
  int max;
  // Each remark is one line holding this text; none when empty.
  std::vector<std::string> remarks;
};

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
    {"a mark with no precomposed form stays after its base and counts as a character",
     "q\u0303qqqqqqqqqqqqq\n0\n", true, prompts(0), "q\u0303qqqqqqqqqqqq", {}, {}, 0, 0,
     {"the title was longer"}},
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
      "label 2 is not valid UTF-8"}},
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

class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, StandardOutputChartDataAndRemarks) {
  const Case& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out, err;
  char lab[dialogue::kSlots][charts::kLabelSize];
  std::memset(lab, '#', sizeof lab);
  std::int16_t value[dialogue::kValues];
  for (auto& v : value) {
    v = 0x5555;  // slots the dialogue must not touch keep this
  }
  value[0] = 0;
  std::int16_t n = -99, max = 0;
  std::int32_t totval = 0;

  const bool complete = dialogue::readchart(in, out, err, lab, value, n, totval, max);

  EXPECT_EQ(complete, c.complete);
  EXPECT_EQ(out.str(), c.out);
  if (c.complete) {
    EXPECT_EQ(std::string(lab[0]), c.title);
    ASSERT_EQ(n, static_cast<int>(c.labels.size()));
    for (int i = 1; i <= n; ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      EXPECT_EQ(std::string(lab[i]), c.labels[i - 1]);
      EXPECT_EQ(value[i], c.values[i - 1]);
    }
    EXPECT_EQ(totval, c.total);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(value[0], 0);
    for (int i = n + 1; i < dialogue::kValues; ++i) {
      EXPECT_EQ(value[i], 0x5555) << "slot " << i;
    }
  }

  std::vector<std::string> lines;
  std::istringstream remarks(err.str());
  for (std::string line; std::getline(remarks, line);) {
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), c.remarks.size()) << err.str();
  EXPECT_TRUE(err.str().empty() || err.str().back() == '\n');
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_NE(lines[k].find(c.remarks[k]), std::string::npos) << lines[k];
    EXPECT_EQ(lines[k].rfind("chartmaker: ", 0), 0u) << lines[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Dialogue, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Every prompt is on the output before the answer to it is read: the input
// checks, at each read, that what was written so far has been flushed.
class WatchingBuf : public std::streambuf {
 public:
  WatchingBuf(std::string text, std::stringbuf& out) : text_(std::move(text)), out_(out) {}
  std::vector<std::string> seen;  // output flushed when each input line is first read

 protected:
  // Hands out one character at a time, so each is asked for exactly once.
  int_type underflow() override {
    if (at_ == text_.size()) {
      return traits_type::eof();
    }
    if (at_ == 0 || text_[at_ - 1] == '\n') {
      seen.push_back(out_.str());
    }
    ch_ = text_[at_++];
    setg(&ch_, &ch_, &ch_ + 1);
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
  int sync() override {
    sink_.sputn(str().data(), static_cast<std::streamsize>(str().size()));
    str("");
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
  char lab[dialogue::kSlots][charts::kLabelSize];
  std::int16_t value[dialogue::kValues] = {};
  std::int16_t n = 0, max = 0;
  std::int32_t totval = 0;
  ASSERT_TRUE(dialogue::readchart(in, out, err, lab, value, n, totval, max));
  const std::vector<std::string> expected = {prompts(-1), prompts(-2), prompts(1),
                                             prompts(2),  prompts(2),  prompts(3)};
  EXPECT_EQ(inbuf.seen, expected);
}

}  // namespace
