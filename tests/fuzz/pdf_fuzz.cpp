// Feeds arbitrary titles, alternate texts and texts (any bytes: every
// script, malformed UTF-8, controls, PDF's delimiters) in every font and
// size, among arbitrary shapes, to the PDF writer, on one page or two.
// Checks the file's frame as a reader walks it: the header and the end,
// startxref at the cross-reference table, every object where the table
// says, every stream's length ending at its endstream and inflating
// (zlib) to its end, every string and array closed, and a plain ASCII
// title kept as it was typed.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/formats/pdf.h"
#include "tests/fuzz/canvas_calls.h"

namespace {

[[noreturn]] void fail(const char* why, const std::string& pdf) {
  std::fprintf(stderr, "%s\n--- document (%zu bytes) ---\n%s\n", why, pdf.size(),
               pdf.substr(0, 4000).c_str());
  std::abort();
}

// The number written at pos, or -1.
long long number_at(const std::string& s, std::size_t pos) {
  long long v = 0;
  std::size_t k = pos;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') v = v * 10 + (s[k++] - '0');
  return k == pos ? -1 : v;
}

bool inflates(const std::string& data) {
  std::vector<unsigned char> out(1 << 16);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc;
  do {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
  } while (rc == Z_OK);
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

// Strings ( ) with their escapes, hex strings < > and arrays [ ] balance
// in a dictionary's text.
bool balanced(const std::string& dict) {
  int depth = 0, brackets = 0;
  for (std::size_t i = 0; i < dict.size(); ++i) {
    const char ch = dict[i];
    if (ch == '(') {
      int nest = 1;
      for (++i; i < dict.size() && nest > 0; ++i) {
        if (dict[i] == '\\') {
          ++i;
        } else if (dict[i] == '(') {
          ++nest;
        } else if (dict[i] == ')') {
          --nest;
        }
      }
      if (nest != 0) return false;
      --i;
    } else if (ch == '<' && i + 1 < dict.size() && dict[i + 1] == '<') {
      ++depth;
      ++i;
    } else if (ch == '>' && i + 1 < dict.size() && dict[i + 1] == '>') {
      --depth;
      ++i;
    } else if (ch == '<') {
      const std::size_t end = dict.find('>', i);
      if (end == std::string::npos) return false;
      for (std::size_t k = i + 1; k < end; ++k) {
        if (std::string_view("0123456789ABCDEF").find(dict[k]) == std::string_view::npos) {
          return false;
        }
      }
      i = end;
    } else if (ch == '[') {
      ++brackets;
    } else if (ch == ']') {
      --brackets;
    }
    if (depth < 0 || brackets < 0) return false;
  }
  return depth == 0 && brackets == 0;
}

void check(const std::string& pdf) {
  if (pdf.rfind("%PDF-1.7\n", 0) != 0) fail("no header", pdf);
  const std::string tail = "\n%%EOF\n";
  if (pdf.size() < tail.size() || pdf.compare(pdf.size() - tail.size(), tail.size(), tail) != 0)
    fail("no %%EOF at the end", pdf);
  const std::size_t sx = pdf.rfind("startxref\n");
  if (sx == std::string::npos) fail("no startxref", pdf);
  const long long xref = number_at(pdf, sx + 10);
  if (xref < 0 || pdf.compare(static_cast<std::size_t>(xref), 5, "xref\n") != 0)
    fail("startxref is not at the table", pdf);
  const std::size_t rows = static_cast<std::size_t>(xref) + 7;  // "xref\n0 "
  const long long count = number_at(pdf, rows);
  if (count < 2) fail("no objects", pdf);
  const std::size_t first = pdf.find('\n', rows) + 1;
  for (long long n = 1; n < count; ++n) {
    const std::size_t row = first + 20 * static_cast<std::size_t>(n);
    const long long at = number_at(pdf, row);
    if (at < 0 || pdf.compare(row + 10, 9, " 00000 n ") != 0) fail("a bad table row", pdf);
    const std::string head = std::to_string(n) + " 0 obj\n";
    if (pdf.compare(static_cast<std::size_t>(at), head.size(), head) != 0)
      fail("an object is not where the table says", pdf);
    const std::size_t body = static_cast<std::size_t>(at) + head.size();
    const std::size_t end = pdf.find("\nendobj\n", body);
    const std::size_t stream = pdf.find(">>\nstream\n", body);
    if (end == std::string::npos) fail("an object without endobj", pdf);
    if (stream != std::string::npos && stream < end) {
      const std::string dict = pdf.substr(body, stream + 2 - body);
      if (!balanced(dict)) fail("a stream's dictionary does not balance", pdf);
      const std::size_t len = dict.find("/Length ");
      if (len == std::string::npos) fail("a stream without its length", pdf);
      const long long length = number_at(dict, len + 8);
      const std::size_t data = stream + 10;
      if (length < 0 ||
          pdf.compare(data + static_cast<std::size_t>(length), 11, "\nendstream\n") != 0)
        fail("a stream's length does not end at endstream", pdf);
      if (!inflates(pdf.substr(data, static_cast<std::size_t>(length))))
        fail("a stream does not inflate", pdf);
    } else if (!balanced(pdf.substr(body, end - body))) {
      fail("an object does not balance", pdf);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string title = in.ConsumeRandomLengthString(64);
  const std::string alt = in.ConsumeRandomLengthString(256);
  const bool two = in.ConsumeBool();
  graphics::Canvas first, second;
  first.set_recording(true);
  second.set_recording(true);
  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    canvas_calls::draw(in, step % 2 == 1 && two ? second : first, step);
  }
  graphics::ChartPage pages[2];
  for (int k = 0; k < 2; ++k) {
    pages[k].frame = &(k == 0 ? first : second).frame();
    pages[k].shapes = (k == 0 ? first : second).display_list();
    pages[k].title = title;
    pages[k].alt = alt;
  }
  const std::string pdf = graphics::pdf_document(std::span(pages, two ? 2 : 1));
  check(pdf);
  // Plain ASCII comes back as it went in, with PDF's escapes.
  bool plain = true;
  for (unsigned char ch : title) plain = plain && ch >= 0x20 && ch < 0x7F;
  if (plain) {
    std::string literal = "/Title (";
    for (char ch : title) {
      if (ch == '(' || ch == ')' || ch == '\\') literal += '\\';
      literal += ch;
    }
    if (pdf.find(literal + ")>>") == std::string::npos) fail("the title did not come back", pdf);
  }
  return 0;
}
