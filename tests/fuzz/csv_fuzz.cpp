// Feeds arbitrary bytes to the CSV reader as a whole file and checks what
// reaches the charts, as for the dialogue: a count 0..7, values 0..32767,
// the total and maximum of exactly those values, labels of valid UTF-8 of
// at most 14 characters of at most 31 code points each, the title's slot
// untouched; and that an error is one line "data.csv:LINE: field F: ..."
// and no message carries a control character a terminal would obey. The
// same bytes in small pieces, as a pipe gives them, must give the same.
// The tables are exact-size heap blocks, so writing past one is caught by
// AddressSanitizer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string>

#include "app/csv.h"
#include "tests/fuzz/chart_texts.h"

namespace {

using fuzz::broken;

// A read-only view of the input bytes as a stream.
class ViewBuf : public std::streambuf {
 public:
  ViewBuf(const std::uint8_t* data, std::size_t size) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(p, p, p + size);
  }
};

// The input a few bytes at a time.
class Pieces : public std::streambuf {
 public:
  Pieces(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(reinterpret_cast<const char*>(data)), size_(size), piece_(piece) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::size_t got = std::min(static_cast<std::size_t>(n), piece_);
    got = std::min(got, size_ - at_);
    std::memcpy(s, data_ + at_, got);
    at_ += got;
    return static_cast<std::streamsize>(got);
  }

 private:
  const char* data_;
  std::size_t size_, piece_, at_ = 0;
};

// "data.csv:LINE: field F: " and a message, on one line.
void check_error(const std::string& error) {
  std::size_t at = std::strlen("data.csv:");
  if (error.compare(0, at, "data.csv:") != 0) broken("an error that does not name the file", 0);
  const std::size_t line = at;
  while (at < error.size() && error[at] >= '0' && error[at] <= '9') ++at;
  if (at == line || error[line] == '0') broken("an error that names no line", 0);
  if (error.compare(at, 8, ": field ") != 0) broken("an error that names no field", 0);
  at += 8;
  const std::size_t field = at;
  while (at < error.size() && error[at] >= '0' && error[at] <= '9') ++at;
  if (at == field || error[field] == '0' || error.compare(at, 2, ": ") != 0) {
    broken("an error that names no field", 1);
  }
  if (error.find('\n') != std::string::npos) broken("an error of more than one line", 0);
  fuzz::check_remarks(error + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ViewBuf buf(data, size);
  auto lab = std::make_unique<dialogue::Label[]>(dialogue::kSlots);
  std::memcpy(lab[0], "T", 2);
  auto value = std::make_unique<std::int16_t[]>(dialogue::kValues);
  std::int16_t n = -1;
  std::int32_t totval = -1;
  std::int16_t max = -1;
  const csv::Result r = csv::read(buf, "data.csv", lab.get(), value.get(), n, totval, max);

  Pieces pieces(data, size, size % 7 + 1);
  auto lab2 = std::make_unique<dialogue::Label[]>(dialogue::kSlots);
  auto value2 = std::make_unique<std::int16_t[]>(dialogue::kValues);
  std::int16_t n2 = -1, max2 = -1;
  std::int32_t totval2 = -1;
  const csv::Result r2 = csv::read(pieces, "data.csv", lab2.get(), value2.get(), n2, totval2, max2);
  if (r2.ok != r.ok || r2.error != r.error || r2.remarks != r.remarks || n2 != n) {
    broken("the file in pieces gives another result", n2);
  }
  for (int i = 1; r.ok && i <= n; ++i) {
    if (std::strcmp(lab2[i], lab[i]) != 0 || value2[i] != value[i]) {
      broken("the file in pieces gives another item", i);
    }
  }

  fuzz::check_remarks(r.remarks);
  if (n < 0 || n > dialogue::kMaxCount) broken("count out of range", n);
  if (std::strcmp(lab[0], "T") != 0) broken("the title's slot was written", 0);
  if (!r.ok) {
    check_error(r.error);
    return 0;
  }
  if (!r.error.empty()) broken("an error with a good file", 0);
  std::int32_t sum = 0;
  std::int16_t largest = 0;
  for (int i = 1; i <= n; ++i) {
    if (value[i] < 0 || value[i] > dialogue::kMaxValue) broken("value out of range", value[i]);
    sum += value[i];
    if (value[i] > largest) largest = value[i];
    fuzz::check_text(lab[i], i);
  }
  if (sum != totval) broken("total is not the sum of the values", totval);
  if (largest != max) broken("max is not the largest value", max);
  return 0;
}
