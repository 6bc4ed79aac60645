// A title or label as typed: bytes cleaned to valid UTF-8 and bounded to
// the characters the dialogue keeps, however much is typed. What the
// dialogue remarks about a text (invalid, NUL, cut, shortened) is found
// here; saying it is the dialogue's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/dialogue.h"

namespace dialogue {

// Length of the valid UTF-8 sequence at byte `at` of text, or 0 when the
// byte there does not start one (the text code's check: overlong forms,
// surrogates, code points above U+10FFFF and cut sequences are not valid).
// Neither is NUL here, which would end the stored text early.
std::size_t utf8_length(std::string_view text, std::size_t at);

// Appends the valid UTF-8 of bytes to text: each byte that begins no valid
// sequence becomes '?' (invalid is set), and so does NUL, which would end a
// stored text early (nul is set).
void clean(std::string_view bytes, std::string& text, bool& invalid, bool& nul);

// Appends to `kept` the first `limit` characters (grapheme clusters) of a
// valid UTF-8 text, each cut to its first code point and kMaxMarks more
// (capped is set when one was). Returns how many characters the text has,
// counting no further than limit + 1.
int keep_chars(std::string_view text, int limit, std::string& kept, bool& capped);

// Bytes at the end of a text that begin a UTF-8 sequence its next bytes
// may complete.
std::size_t open_tail(std::string_view bytes);

// A text as typed, bounded. Any kMaxChars + 1 characters of at most
// 1 + kMaxMarks code points each fit in half of it, so a longer text is
// noticed while what is typed beyond it costs nothing. A character with
// more marks than that (no longer stream-safe text) is cut as it comes:
// when the bytes fill up, they are folded to their valid, cut characters,
// which frees at least half of them.
constexpr std::size_t kFolded = std::size_t{4} * (1 + kMaxMarks) * (kMaxChars + 1) + 3;
constexpr std::size_t kRawBytes = 2 * kFolded;

struct Raw {
  char bytes[kRawBytes];
  std::size_t size = 0;
  bool overflow = false;                              // more than kMaxChars characters came
  bool invalid = false, nul = false, capped = false;  // found while folding

  void add(char c) {
    if (overflow) return;
    if (size == kRawBytes) fold();
    if (!overflow) bytes[size++] = c;
  }

  void fold();
};

}  // namespace dialogue
