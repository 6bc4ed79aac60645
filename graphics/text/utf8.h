// UTF-8 decoding for the text loops: one character at a time, ASCII
// inline and the rest out of line. A malformed sequence decodes as
// kReplacement, which every font can draw. The one UTF-8 coder and check
// of the program: the text code, the SVG writer, the dialogue, the font
// generator and their tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace graphics::text_detail {

constexpr char32_t kReplacement = U'?';

// Decodes the UTF-8 character at text[i] into code and advances i past it;
// true when it is well-formed. A malformed sequence (stray continuation
// byte, overlong form, surrogate, beyond U+10FFFF, cut short) gives false,
// i past its longest well-formed prefix, or past its first byte. NUL is a
// character here.
bool decode(std::string_view text, std::size_t& i, char32_t& code);

// Decodes one UTF-8 character whose lead byte, at or above 0x80, was just
// read from text before i, and advances i past it. A malformed sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut
// short) yields one kReplacement for its longest valid prefix, or for its
// first byte.
char32_t next_wide_char(std::string_view text, std::size_t& i, unsigned lead);

// Decodes one UTF-8 character from text at i and advances i; ASCII, nearly
// all that charts show, without a call.
[[gnu::always_inline]] inline char32_t next_char(std::string_view text, std::size_t& i) {
  const unsigned lead = static_cast<unsigned char>(text[i++]);
  return lead < 0x80 ? lead : next_wide_char(text, i, lead);
}

// The number of characters in text.
std::int64_t count_chars(std::string_view text);

// Appends c (a Unicode scalar value) to s as UTF-8.
void append_utf8(std::string& s, char32_t c);

}  // namespace graphics::text_detail
