// Feeds arbitrary bytes to the console dialogue as its whole input and
// checks what reaches the charts: a count 0..7, values 0..32767, the total
// and maximum of exactly those values, and titles and labels of valid UTF-8
// of at most 14 characters (grapheme clusters) of at most 31 code points,
// each terminated inside its slot; and that no remark carries a control
// character a terminal would obey. The input is
// read through a stream buffer over the fuzzer's own bytes, and the tables
// are exact-size heap blocks, so reading past the input or writing past a
// table is caught by AddressSanitizer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/dialogue.h"
#include "tests/fuzz/chart_texts.h"

namespace {

using fuzz::broken;
using fuzz::check_remarks;
using fuzz::check_text;

// A read-only view of the input bytes as a stream.
class ViewBuf : public std::streambuf {
 public:
  ViewBuf(const std::uint8_t* data, std::size_t size) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(p, p, p + size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ViewBuf buf(data, size);
  std::istream in(&buf);
  std::ostringstream out, err;
  auto lab = std::make_unique<dialogue::Label[]>(dialogue::kSlots);
  auto value = std::make_unique<std::int16_t[]>(dialogue::kValues);
  std::int16_t n = -1;
  std::int32_t totval = 0;
  std::int16_t max = 0;
  const bool complete = dialogue::readchart(in, out, err, lab.get(), value.get(), n, totval, max);

  if (out.str().rfind("Title of chart?...\n", 0) != 0) broken("the first prompt is missing", 0);
  check_remarks(err.str());
  if (!complete) {
    // What was read so far stays filled; the count, once read, is in range.
    if (n != -1 && (n < 0 || n > dialogue::kMaxCount)) broken("count out of range", n);
    return 0;
  }
  if (n < 0 || n > dialogue::kMaxCount) broken("count out of range", n);
  std::int32_t sum = 0;
  std::int16_t largest = 0;
  check_text(lab[0], 0);
  for (int i = 1; i <= n; ++i) {
    if (value[i] < 0 || value[i] > dialogue::kMaxValue) broken("value out of range", value[i]);
    sum += value[i];
    if (value[i] > largest) largest = value[i];
    check_text(lab[i], i);
  }
  if (sum != totval) broken("total is not the sum of the values", totval);
  if (largest != max) broken("max is not the largest value", max);
  // Standard output is exactly the dialogue: the prompts, one per item.
  std::string prompts =
      "Title of chart?...\n Total no. of values? ( < 8)..."
      "To get a sectorgraph; Type label and corresponding value:";
  for (int i = 1; i <= n; ++i) prompts += " \n" + std::to_string(i) + ")...";
  if (out.str() != prompts) broken("standard output is not the dialogue", n);
  return 0;
}
