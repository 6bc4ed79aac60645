#include "app/dialogue.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "graphics/text/shape.h"

namespace dialogue {
namespace {

using Traits = std::istream::traits_type;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Raw bytes kept of one title or word. Any kMaxChars + 1 characters, each at
// most 4 bytes and with a few combining marks that NFC folds into it, begin
// within this many, so a longer text is noticed while what is typed beyond
// it costs nothing.
constexpr std::size_t kRawBytes = std::size_t{16} * (kMaxChars + 1);

// A text as typed, bounded: the first kRawBytes bytes and whether more came.
struct Raw {
  char bytes[kRawBytes];
  std::size_t size = 0;
  bool overflow = false;
  void add(char c) {
    if (size < kRawBytes) {
      bytes[size++] = c;
    } else {
      overflow = true;
    }
  }
};

// Length of the valid UTF-8 sequence at s (at most `left` bytes), or 0 when
// the byte there does not start one. Overlong forms, surrogates and code
// points above U+10FFFF are not valid; neither is NUL, which would end the
// stored text early.
std::size_t utf8_length(const unsigned char* s, std::size_t left) {
  const unsigned char b = s[0];
  if (b == 0) {
    return 0;
  }
  if (b < 0x80) {
    return 1;
  }
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) {
      lo = 0xA0;
    }
    if (b == 0xED) {
      hi = 0x9F;
    }
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) {
      lo = 0x90;
    }
    if (b == 0xF4) {
      hi = 0x8F;
    }
  } else {
    return 0;
  }
  if (left < len) {
    return 0;
  }
  if (s[1] < lo || s[1] > hi) {
    return 0;
  }
  for (std::size_t k = 2; k < len; ++k) {
    if (s[k] < 0x80 || s[k] > 0xBF) {
      return 0;
    }
  }
  return len;
}

// Stores raw into slot: at most kMaxChars whole characters that fit the
// slot, each invalid byte as '?', in Unicode normalisation form C, so that
// a letter typed as a base and a combining mark counts once and is stored
// as the precomposed letter. Tells err when the text was shortened or not
// valid UTF-8; `what` names it ("the title", "label 3").
void store(const Raw& raw, char* slot, const std::string& what, std::ostream& err) {
  const auto* s = reinterpret_cast<const unsigned char*>(raw.bytes);
  std::string valid;
  bool invalid = false, shortened = raw.overflow;
  for (std::size_t at = 0; at < raw.size;) {
    const std::size_t len = utf8_length(s + at, raw.size - at);
    if (len == 0) {
      invalid = true;
      valid += '?';
      ++at;
    } else {
      valid.append(raw.bytes + at, len);
      at += len;
    }
  }
  valid = graphics::shape::nfc(valid);

  const auto* v = reinterpret_cast<const unsigned char*>(valid.data());
  std::size_t at = 0, out = 0;
  int chars = 0;
  while (at < valid.size()) {
    const std::size_t len = utf8_length(v + at, valid.size() - at);
    if (chars == kMaxChars || out + len > charts::kLabelSize - 1) {
      shortened = true;
      break;
    }
    std::memcpy(slot + out, v + at, len);
    out += len;
    at += len;
    ++chars;
  }
  slot[out] = '\0';
  if (invalid) {
    err << "chartmaker: " << what << " is not valid UTF-8; stored as \"" << slot << "\"\n";
  }
  if (shortened) {
    err << "chartmaker: " << what << " was longer than " << kMaxChars
        << " characters and was shortened to \"" << slot << "\"\n";
  }
}

// Reads the rest of the line (the line break not kept, nor a CR right
// before it). False when the input had already ended.
bool read_line(std::istream& in, Raw& raw) {
  int c = in.get();
  if (c == Traits::eof()) {
    return false;
  }
  bool cr = false;  // a CR waits to see whether the line ends after it
  for (; c != Traits::eof() && c != '\n'; c = in.get()) {
    if (cr) {
      raw.add('\r');
    }
    cr = c == '\r';
    if (!cr) {
      raw.add(static_cast<char>(c));
    }
  }
  return true;
}

// Skips white space, line breaks included. False at the end of the input.
bool skip_space(std::istream& in) {
  int c;
  while ((c = in.peek()) != Traits::eof() && is_space(c)) {
    in.get();
  }
  return c != Traits::eof();
}

// Reads one word: a run of bytes that are not white space. The white space
// that ends it stays unread.
bool read_word(std::istream& in, Raw& raw) {
  if (!skip_space(in)) {
    return false;
  }
  int c;
  while ((c = in.peek()) != Traits::eof() && !is_space(c)) {
    raw.add(static_cast<char>(in.get()));
  }
  return true;
}

enum class Number { kEnd, kNotANumber, kOk };

// A number as typed: its sign and magnitude, the magnitude held at a cap
// so that a number of any length is compared rightly with small bounds.
struct Whole {
  bool negative = false;
  long long magnitude = 0;
};
constexpr long long kCap = 1'000'000'000'000LL;

Number read_number(std::istream& in, Whole& number) {
  if (!skip_space(in)) {
    return Number::kEnd;
  }
  number = Whole{};
  bool digits = false, other = false, first = true;
  int c;
  while ((c = in.peek()) != Traits::eof() && !is_space(c)) {
    in.get();
    if (first && (c == '+' || c == '-')) {
      number.negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits = true;
      number.magnitude = std::min(kCap, number.magnitude * 10 + (c - '0'));
    } else {
      other = true;
    }
    first = false;
  }
  return digits && !other ? Number::kOk : Number::kNotANumber;
}

void drop_line(std::istream& in) { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

}  // namespace

bool readchart(std::istream& in, std::ostream& out, std::ostream& err, Label* lab,
               std::int16_t* value, std::int16_t& n, std::int32_t& totval, std::int16_t& max) {
  out << "Title of chart?...\n" << std::flush;
  Raw title;
  if (!read_line(in, title)) {
    return false;
  }
  store(title, lab[0], "the title", err);

  out << " Total no. of values? ( < 8)..." << std::flush;
  Whole count;
  for (;;) {
    Number got = read_number(in, count);
    if (got == Number::kEnd) {
      return false;
    }
    if (got == Number::kNotANumber) {
      err << "chartmaker: a whole number is expected for the count; type it again\n";
      drop_line(in);
      continue;
    }
    if (!count.negative && count.magnitude > kMaxCount) {
      continue;  // silently, as ever
    }
    break;
  }
  n = count.negative ? 0 : static_cast<std::int16_t>(count.magnitude);

  out << "To get a sectorgraph; Type label and corresponding value:" << std::flush;
  for (std::int16_t i = 1; i <= n; ++i) {
    out << " \n" << i << ")..." << std::flush;
    Raw word;
    if (!read_word(in, word)) {
      return false;
    }
    store(word, lab[i], "label " + std::to_string(i), err);

    Whole v;
    for (;;) {
      Number got = read_number(in, v);
      if (got == Number::kEnd) {
        return false;
      }
      if (got == Number::kOk && (v.magnitude == 0 || !v.negative) && v.magnitude <= kMaxValue) {
        break;
      }
      if (got == Number::kNotANumber) {
        err << "chartmaker: a whole number is expected for the value of item " << i
            << "; type it again\n";
      } else {
        err << "chartmaker: the value of item " << i << " must be a whole number from 0 to "
            << kMaxValue << "; type it again\n";
      }
      drop_line(in);
    }
    value[i] = static_cast<std::int16_t>(v.magnitude);
    if (value[i] > max) {
      max = value[i];
    }
    totval += value[i];
  }
  return true;
}

}  // namespace dialogue
