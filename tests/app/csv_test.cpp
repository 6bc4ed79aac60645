// The CSV reader, as a table of files and what they give: the items, or
// the one error that names the line and the field.
#include "app/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Chart {
  char lab[dialogue::kSlots][charts::kLabelSize] = {};
  std::int16_t value[dialogue::kValues] = {};
  std::int16_t n = -1;
  std::int32_t totval = -1;
  std::int16_t max = -1;
};

csv::Result read(const std::string& bytes, Chart& chart) {
  std::stringbuf in(bytes);
  return csv::read(in, "data.csv", chart.lab, chart.value, chart.n, chart.totval, chart.max);
}

struct Case {
  const char* name;
  std::string file;
  std::vector<std::string> labels;  // of a good file
  std::vector<int> values;
  std::string error;    // of a bad one: the whole message
  std::string remarks;  // what is remarked on the way, whole lines
};

const std::string kNoItems =
    "chartmaker: data.csv holds no items; the charts are drawn without any\n";

// clang-format off
const std::vector<Case> kCases = {
    // Line ends, the byte order mark, blank lines.
    {"LF", "apple,10\npear,20\nplum,30\n", {"apple", "pear", "plum"}, {10, 20, 30}, "", ""},
    {"CRLF", "apple,10\r\npear,20\r\nplum,30\r\n", {"apple", "pear", "plum"}, {10, 20, 30}, "", ""},
    {"lone CRs", "apple,10\rpear,20\rplum,30", {"apple", "pear", "plum"}, {10, 20, 30}, "", ""},
    {"no line break at the end", "apple,10\npear,20", {"apple", "pear"}, {10, 20}, "", ""},
    {"byte order mark", "\xEF\xBB\xBF" "apple,10\npear,20\n", {"apple", "pear"}, {10, 20}, "", ""},
    {"byte order mark and a header", "\xEF\xBB\xBFlabel,value\r\napple,10\r\n", {"apple"}, {10},
     "", ""},
    {"a label that starts like a byte order mark", "\xEF\xBBx,1\n", {}, {},
     "data.csv:1: field 1: label 1 is not valid UTF-8: \"\\xEF\\xBBx\" (save the file as UTF-8, "
     "e.g. \"CSV UTF-8\")", ""},
    {"blank lines and rows of empty fields", "\n\napple,10\n\n,\n  ,  \n,,,\npear,20\n\n",
     {"apple", "pear"}, {10, 20}, "", ""},
    {"empty file", "", {}, {}, "", kNoItems},
    {"header only", "label,value\n", {}, {}, "", kNoItems},
    // Headers: the first row whose second field names a column.
    {"header", "label,value\napple,10\n", {"apple"}, {10}, "", ""},
    {"header after blank lines", "\r\n\r\nFruit;Sold\r\nApfel;3\r\n", {"Apfel"}, {3}, "", ""},
    {"a header of one letter each", "x,y\na,1\n", {"a"}, {1}, "", ""},
    {"a header in another script", "名前,数量\nりんご,3\n", {"りんご"}, {3}, "", ""},
    {"a header with a line break in a cell", "Fruit,\"Sold\r\n(kg)\"\napple,3\n", {"apple"}, {3},
     "", ""},
    {"a title cell alone", "Fruit sales,\napple,10\n", {"apple"}, {10}, "", ""},
    {"a value in words reads as a header", "Apple,Ten\n", {}, {}, "", kNoItems},
    {"a header of 1 KiB", "label," + std::string(1024, 'v') + "\na,1\n", {"a"}, {1}, "", ""},
    // A first row whose value is meant as one is an item, however wrong.
    {"a first row with a decimal point", "apple,10.5\npear,20\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not \"10.5\"", ""},
    {"a first row with a decimal comma", "a;1,5\nb;2\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not \"1,5\"", ""},
    {"a first row with an exponent", "apple,1e3\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not \"1e3\"", ""},
    {"a decimal alone", "a,1.5\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not \"1.5\"", ""},
    {"a first row with digits of another script", "a,\u0661\u0660\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not "
     "\"\u0661\u0660\"", ""},
    {"a first row with fullwidth digits", "a,\uFF11\uFF10\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not "
     "\"\uFF11\uFF10\"", ""},
    {"a first row whose value is not UTF-8", "a,\xFF\xFE\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not "
     "\"\\xFF\\xFE\"", ""},
    {"a first row whose value is an escape sequence", "a,\x1b[31mred\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not "
     "\"\\x1B[31mred\"", ""},
    {"a first row whose value holds a control character", "a,red\x07\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not "
     "\"red\\x07\"", ""},
    {"a first row whose value holds a C1 control", "a,red\xC2\x9B\n", {}, {},
     "data.csv:1: field 2: a whole number is expected for the value of item 1, not "
     "\"red\\u009B\"", ""},
    {"a first row longer than a column's name", "a," + std::string(1025, 'v') + "\n", {}, {},
     "data.csv:1: field 2: the value of item 1 must be a whole number from 0 to 32767, not \"" +
         std::string(64, 'v') + "\"...", ""},
    {"a first row with a number is an item", "2024,10\n", {"2024"}, {10}, "", ""},
    {"only the first row can be a header", "label,value\nlabel,value\n", {}, {},
     "data.csv:2: field 2: a whole number is expected for the value of item 1, not \"value\"",
     ""},
    {"a first row out of range is an item, and wrong", "apple,40000\n", {}, {},
     "data.csv:1: field 2: the value of item 1 must be a whole number from 0 to 32767, not "
     "\"40000\"", ""},
    // Quoting.
    {"quoted fields", "\"apple\",\"10\"\n", {"apple"}, {10}, "", ""},
    {"separator and doubled quotes inside quotes",
     "\"pear, ripe\",1\n\"5\"\" disc\",2\n\"\"\"q\"\"\",3\n",
     {"pear, ripe", "5\" disc", "\"q\""}, {1, 2, 3}, "", ""},
    {"a quote inside an unquoted field is a character", "5\" disc,2\n", {"5\" disc"}, {2}, "",
     ""},
    {"spaces around quotes are dropped, inside kept", "  \" apple \"  , 10 \n", {" apple "}, {10},
     "", ""},
    {"a quoted empty label", "\"\",4\n", {""}, {4}, "", ""},
    {"text after a closing quote", "\"apple\"x,10\n", {}, {},
     "data.csv:1: field 1: text after the closing quote: \"x\" (a quote inside a quoted field is "
     "written twice)", ""},
    {"a quote never closed", "apple,10\n\"pear,20\nplum,30\n", {}, {},
     "data.csv:2: field 1: the quote that opens the field is never closed", ""},
    {"a line break inside quotes", "apple,10\n\"pear\r\ntree\",20\n", {}, {},
     "data.csv:2: field 1: label 2 holds a line break, which a chart cannot show: "
     "\"pear\\ntree\"", ""},
    {"lines counted across a quoted line break", "\"a\r\nb\",v\nc,1\nd,q\n", {}, {},
     "data.csv:4: field 2: a whole number is expected for the value of item 2, not \"q\"", ""},
    {"the value's line after a quoted line break", "x,y\n\"a\",\"1\n\"\nb,2\n", {}, {},
     "data.csv:2: field 2: a whole number is expected for the value of item 1, not \"1\\n\"",
     ""},
    // Separators, chosen from the first row.
    {"semicolon", "Äpfel;5\nBirnen;7\n", {"Äpfel", "Birnen"}, {5, 7}, "", ""},
    {"tab", "apple\t10\npear\t20\n", {"apple", "pear"}, {10, 20}, "", ""},
    {"semicolon before comma", "Smith, J;3\nDoe, A;4\n", {"Smith, J", "Doe, A"}, {3, 4}, "", ""},
    {"tab before semicolon", "a;b\t3\n", {"a;b"}, {3}, "", ""},
    {"a separator inside quotes does not count", "\"a;b\",3\n", {"a;b"}, {3}, "", ""},
    {"from the first row that is not blank", "\n;;\n  \napple;3\n;;\n", {"apple"}, {3}, "", ""},
    {"the other separators are characters", "a,1\nb;c\td,3\n", {"a", "b;c\td"}, {1, 3}, "", ""},
    // Labels: spaces, the dialogue's 14 characters and NFC.
    {"labels with spaces", "green apple,10\n", {"green apple"}, {10}, "", ""},
    {"spaces around an unquoted field are dropped", "a,1\n  green \t apple  , 10\n",
     {"a", "green \t apple"}, {1, 10}, "", ""},
    {"an overlong label is shortened with the dialogue's remark",
     "deltadeltadeltadelta,1\nshort,2\n", {"deltadeltadelt", "short"}, {1, 2}, "",
     "chartmaker: data.csv:1: field 1: label 1 was longer than 14 characters and was shortened "
     "to \"deltadeltadelt\"\n"},
    {"characters as a reader counts them", "ééééééééééééééé,1\n",
     {"éééééééééééééé"}, {1}, "",
     "chartmaker: data.csv:1: field 1: label 1 was longer than 14 characters and was shortened "
     "to \"ééééééééééééé" "é\"\n"},
    {"NFC", "Cafe\xCC\x81,1\n", {"Caf\xC3\xA9"}, {1}, "", ""},
    {"a label of 1 MB", std::string(1 << 20, 'x') + ",5\n", {std::string(14, 'x')}, {5}, "",
     "chartmaker: data.csv:1: field 1: label 1 was longer than 14 characters and was shortened "
     "to \"xxxxxxxxxxxxxx\"\n"},
    {"a quoted label of 1 MB after a first row", "a,1\n\"" + std::string(1 << 20, 'y') + "\",5\n",
     {"a", std::string(14, 'y')}, {1, 5}, "",
     "chartmaker: data.csv:2: field 1: label 2 was longer than 14 characters and was shortened "
     "to \"yyyyyyyyyyyyyy\"\n"},
    {"1 MB of spaces inside a label", "a" + std::string(1 << 20, ' ') + "b,5\n",
     {"a" + std::string(13, ' ')}, {5}, "",
     "chartmaker: data.csv:1: field 1: label 1 was longer than 14 characters and was shortened "
     "to \"a             \"\n"},
    {"a value of 1 MB", "a,1\nb, " + std::string(1 << 20, '7') + "\n", {}, {},
     "data.csv:2: field 2: the value of item 2 must be a whole number from 0 to 32767, not \"" +
         std::string(64, '7') + "\"...", ""},
    {"remarks quote control characters as escapes", "\x1b[2Jaaaaaaaaaaaaaaaa,1\n",
     {"\x1b[2Jaaaaaaaaaa"}, {1}, "",
     "chartmaker: data.csv:1: field 1: label 1 was longer than 14 characters and was shortened "
     "to \"\\x1B[2Jaaaaaaaaaa\"\n"},
    // Values: the dialogue's.
    {"values at the bounds, signs and zeros", "a,0\nb,32767\nc,+7\nd,-0\ne,007\n",
     {"a", "b", "c", "d", "e"}, {0, 32767, 7, 0, 7}, "", ""},
    {"a negative value", "a,1\nb,-1\n", {}, {},
     "data.csv:2: field 2: the value of item 2 must be a whole number from 0 to 32767, not "
     "\"-1\"", ""},
    {"too large", "a,32768\n", {}, {},
     "data.csv:1: field 2: the value of item 1 must be a whole number from 0 to 32767, not "
     "\"32768\"", ""},
    {"a decimal", "x,y\na,1.5\n", {}, {},
     "data.csv:2: field 2: a whole number is expected for the value of item 1, not \"1.5\"", ""},
    {"a missing value", "a,1\nb\n", {}, {}, "data.csv:2: field 2: the value of item 2 is missing",
     ""},
    {"an empty value", "a,1\nb,\n", {}, {}, "data.csv:2: field 2: the value of item 2 is missing",
     ""},
    {"a value of 100 digits is out of range", "a," + std::string(100, '9') + "\n", {}, {},
     "data.csv:1: field 2: the value of item 1 must be a whole number from 0 to 32767, not \"" +
         std::string(64, '9') + "\"...", ""},
    // Rows: at most 7 items, nothing after the value but empty fields.
    {"seven items", "a,1\nb,2\nc,3\nd,4\ne,5\nf,6\ng,7\n", {"a", "b", "c", "d", "e", "f", "g"},
     {1, 2, 3, 4, 5, 6, 7}, "", ""},
    {"eight items", "label,value\na,1\nb,2\nc,3\nd,4\ne,5\n\nf,6\ng,7\nh,8\n", {}, {},
     "data.csv:10: field 1: a chart holds at most 7 items, and this row would be item 8", ""},
    {"empty fields after the value", "a,1,,\nb,2, ,\"\"\n", {"a", "b"}, {1, 2}, "", ""},
    {"a third field", "a,1\nb,2, note\n", {}, {},
     "data.csv:2: field 3: a row holds a label and a value, and nothing more: \"note\"", ""},
    // Not UTF-8 text.
    {"Latin-1", "Fruit;Menge\nK\xE4se;3\n", {}, {},
     "data.csv:2: field 1: label 1 is not valid UTF-8: \"K\\xE4se\" (save the file as UTF-8, e.g. "
     "\"CSV UTF-8\")", ""},
    {"UTF-16", std::string("\xFF\xFE" "a\0,\0" "1\0", 8), {}, {},
     "data.csv:1: field 1: the file is UTF-16 text; save it as UTF-8 (e.g. \"CSV UTF-8\")", ""},
    {"a NUL byte", std::string("a,1\nb\0,2\n", 9), {}, {},
     "data.csv:2: field 1: the file holds a NUL byte; it is not text", ""},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Csv : public testing::TestWithParam<Case> {};

TEST_P(Csv, ItemsOrTheErrorThatNamesLineAndField) {
  const Case& c = GetParam();
  Chart chart;
  std::memcpy(chart.lab[0], "kept", 5);
  const csv::Result r = read(c.file, chart);
  EXPECT_EQ(r.remarks, c.remarks);
  if (!c.error.empty()) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    return;
  }
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.error, "");
  EXPECT_STREQ(chart.lab[0], "kept") << "the title is the caller's";
  ASSERT_EQ(chart.n, static_cast<int>(c.labels.size()));
  int total = 0, max = 0;
  for (std::size_t i = 0; i < c.labels.size(); ++i) {
    EXPECT_EQ(chart.lab[i + 1], c.labels[i]) << "item " << i + 1;
    EXPECT_EQ(chart.value[i + 1], c.values[i]) << "item " << i + 1;
    total += c.values[i];
    max = std::max(max, c.values[i]);
  }
  EXPECT_EQ(chart.totval, total);
  EXPECT_EQ(chart.max, max);
}

INSTANTIATE_TEST_SUITE_P(Files, Csv, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Bytes that arrive a few at a time (a pipe) give what the whole file does:
// the byte order mark, a CR LF, a quoted field and the first row may be cut
// anywhere.
TEST(CsvBlocks, BytesInPiecesOfAnySize) {
  class Pieces : public std::streambuf {
   public:
    Pieces(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

   protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
      const std::size_t got = std::min({static_cast<std::size_t>(n), piece_, bytes_.size() - at_});
      std::memcpy(s, bytes_.data() + at_, got);
      at_ += got;
      return static_cast<std::streamsize>(got);
    }

   private:
    std::string bytes_;
    std::size_t piece_, at_ = 0;
  };
  const std::string file =
      "\xEF\xBB\xBFlabel;value\r\n\"pear; \"\"ripe\"\"\";20\r\n\r\n  plum tree "
      " ; 30 ;;\r\r\r\n\nfig\r\n" +
      std::string(300, 'x') + ";0\n";
  for (std::size_t piece : {1, 2, 3, 5, 7, 64, 1 << 14}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Pieces in(file, piece);
    Chart chart;
    const csv::Result r =
        csv::read(in, "data.csv", chart.lab, chart.value, chart.n, chart.totval, chart.max);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, "data.csv:8: field 2: the value of item 3 is missing");
    Pieces good(file.substr(0, file.find("fig")), piece);
    const csv::Result ok =
        csv::read(good, "data.csv", chart.lab, chart.value, chart.n, chart.totval, chart.max);
    ASSERT_TRUE(ok.ok) << ok.error;
    ASSERT_EQ(chart.n, 2);
    EXPECT_STREQ(chart.lab[1], "pear; \"ripe\"");
    EXPECT_STREQ(chart.lab[2], "plum tree");
    EXPECT_EQ(chart.totval, 50);
  }
}

// The file's name is quoted as the remarks quote a text.
TEST(CsvNames, TheNameIsEscapedAndTitlesComeFromIt) {
  Chart chart;
  std::stringbuf in("a,1\nb,x\n");
  const csv::Result r = csv::read(in, "evil\x1b]0;owned\a.csv", chart.lab, chart.value, chart.n,
                                  chart.totval, chart.max);
  EXPECT_EQ(r.error,
            "evil\\x1B]0;owned\\x07.csv:2: field 2: a whole number is expected for the value of "
            "item 2, not \"x\"");
  const struct {
    const char* path;
    const char* title;
  } titles[] = {{"fruit.csv", "fruit"},
                {"sales/2024 q1.csv", "2024 q1"},
                {"/a/b.c/sales", "sales"},
                {"v1.2.csv", "v1.2"},
                {"-", ""},
                {"./-", "-"}};
  for (const auto& t : titles) EXPECT_EQ(csv::title_of(t.path), t.title) << t.path;
}

}  // namespace
