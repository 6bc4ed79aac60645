// UTF-8 decoding past ASCII, with the checks that keep malformed input
// to one replacement character per bad sequence.
#include "graphics/text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace graphics::text_detail {

// Decodes one UTF-8 character whose lead byte, at or above 0x80, was just
// read from text before i, and advances i past it. A malformed sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut
// short) yields one kReplacement for its longest valid prefix, or for its
// first byte.
char32_t next_wide_char(std::string_view text, std::size_t& i, unsigned lead) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  int more;
  char32_t code;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return kReplacement;
  }
  for (int k = 0; k < more; ++k, lo = 0x80, hi = 0xBF) {
    if (i >= text.size() || byte(i) < lo || byte(i) > hi) return kReplacement;
    code = (code << 6) | (byte(i++) & 0x3F);
  }
  return code;
}

// A character of more than one byte is never kReplacement, which is ASCII.
bool decode(std::string_view text, std::size_t& i, char32_t& code) {
  const unsigned lead = static_cast<unsigned char>(text[i++]);
  code = lead < 0x80 ? lead : next_wide_char(text, i, lead);
  return lead < 0x80 || code != kReplacement;
}

std::int64_t count_chars(std::string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) next_char(text, i);
  return n;
}

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace graphics::text_detail
