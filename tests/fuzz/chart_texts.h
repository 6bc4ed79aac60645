// What the fuzz targets of the chart data check of the texts they give:
// titles and labels of valid UTF-8 of at most 14 characters (grapheme
// clusters) of at most 31 code points, each terminated inside its slot,
// and messages that carry no control character a terminal would obey.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/dialogue.h"
#include "graphics/text/shape.h"
#include "graphics/text/utf8.h"

namespace fuzz {

[[noreturn]] inline void broken(const char* what, long detail) {
  std::fprintf(stderr, "invariant broken: %s (%ld)\n", what, detail);
  std::abort();
}

// Number of UTF-8 characters in s, or -1 if s is not valid UTF-8 (overlong
// forms, surrogates and code points above U+10FFFF are not), by the text's
// own decoder: a character of more than one byte never decodes as its
// replacement, so that stands for a bad sequence.
inline int utf8_chars(const char* s, std::size_t size) {
  const std::string_view text(s, size);
  int chars = 0;
  for (std::size_t i = 0; i < size; ++chars) {
    const unsigned lead = static_cast<unsigned char>(text[i++]);
    if (lead >= 0x80 &&
        graphics::text_detail::next_wide_char(text, i, lead) == graphics::text_detail::kReplacement)
      return -1;
  }
  return chars;
}

inline void check_text(const char* slot, int which) {
  const void* end = std::memchr(slot, '\0', charts::kLabelSize);
  if (!end) broken("text not terminated inside its slot", which);
  const std::size_t size = static_cast<const char*>(end) - slot;
  if (utf8_chars(slot, size) < 0) broken("text is not valid UTF-8", which);
  const std::string_view text(slot, size);
  int clusters = 0;
  for (std::size_t at = 0; at < size; ++clusters) {
    const std::size_t end = graphics::shape::next_cluster(text, at);
    if (end <= at || end > size) broken("a cluster that does not move on", which);
    if (utf8_chars(slot + at, end - at) > 1 + dialogue::kMaxMarks)
      broken("a character of more than 31 code points", which);
    at = end;
  }
  if (clusters > dialogue::kMaxChars) broken("text longer than 14 characters", which);
}

// A byte a terminal would act on: C0 but the line break, DEL, C1.
inline void check_remarks(const std::string& err) {
  for (std::size_t k = 0; k < err.size(); ++k) {
    const auto b = static_cast<unsigned char>(err[k]);
    const bool c1 =
        b == 0xC2 && k + 1 < err.size() && (static_cast<unsigned char>(err[k + 1]) & 0xE0) == 0x80;
    if ((b < 0x20 && b != '\n') || b == 0x7F || c1)
      broken("a control character in a remark", static_cast<long>(k));
  }
  if (!err.empty() && err.back() != '\n') broken("a remark cut short", 0);
}

}  // namespace fuzz
