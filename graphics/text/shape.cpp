#include "graphics/text/shape.h"

#include <fribidi.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace graphics::shape {
namespace {

constexpr char32_t kMalformed = U'?';

// Decodes one UTF-8 character at i and advances i. A malformed sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut
// short) yields one kMalformed for its longest valid prefix, or for its
// first byte.
char32_t next_char(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i++);
  if (lead < 0x80) return lead;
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
    return kMalformed;
  }
  for (int k = 0; k < more; ++k, lo = 0x80, hi = 0xBF) {
    if (i >= text.size() || byte(i) < lo || byte(i) > hi) return kMalformed;
    code = (code << 6) | (byte(i++) & 0x3F);
  }
  return code;
}

// Characters in visual order may need reordering only from the Hebrew
// block up (the bidirectional controls and Arabic presentation forms lie
// above it too).
constexpr char32_t kFirstRightToLeft = 0x0590;

}  // namespace

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_mark(char32_t code) {
  if (code > 0x10FFFF) return false;
  const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(code));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_ME;
}

bool is_format(char32_t code) {
  return code <= 0x10FFFF &&
         utf8proc_category(static_cast<utf8proc_int32_t>(code)) == UTF8PROC_CATEGORY_CF;
}

std::u32string visual(std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) chars.push_back(next_char(text, i));
  if (is_ascii(text)) return chars;

  // NFC of the decoded characters, through utf8proc's own decomposition
  // and canonical ordering (NUL is a character here, not an end).
  std::vector<utf8proc_int32_t> buffer(chars.size() * 4 + 16);
  for (;;) {
    utf8proc_ssize_t n = 0;
    bool fits = true;
    for (char32_t c : chars) {
      int boundclass = 0;
      const utf8proc_ssize_t got = utf8proc_decompose_char(
          static_cast<utf8proc_int32_t>(c), buffer.data() + n,
          static_cast<utf8proc_ssize_t>(buffer.size()) - n,
          static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STABLE), &boundclass);
      if (got < 0) return chars;  // cannot happen for valid code points
      if (n + got > static_cast<utf8proc_ssize_t>(buffer.size())) {
        buffer.resize(buffer.size() * 2);
        fits = false;
        break;
      }
      n += got;
    }
    if (!fits) continue;
    // Canonical ordering of the marks: a stable sort of each run of
    // non-starters by combining class.
    for (utf8proc_ssize_t k = 1; k < n; ++k) {
      const auto cls = [&](utf8proc_ssize_t at) {
        return utf8proc_get_property(buffer[static_cast<std::size_t>(at)])->combining_class;
      };
      for (utf8proc_ssize_t j = k; j > 0 && cls(j) != 0 && cls(j - 1) > cls(j); --j)
        std::swap(buffer[static_cast<std::size_t>(j)], buffer[static_cast<std::size_t>(j - 1)]);
    }
    n = utf8proc_normalize_utf32(
        buffer.data(), n, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (n < 0) return chars;
    chars.assign(buffer.begin(), buffer.begin() + n);
    break;
  }

  bool right_to_left = false;
  for (char32_t c : chars) right_to_left |= c >= kFirstRightToLeft;
  if (!right_to_left || chars.size() > 4096) return chars;

  // One line, its direction from its first strong character: levels by
  // the bidirectional algorithm, Arabic joined and shaped into
  // presentation forms in logical order (FRIBIDI_FLAGS_ARABIC), then the
  // line reordered, each mark kept after its base (FRIBIDI_FLAG_REORDER_NSM).
  const auto len = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiChar> line(chars.begin(), chars.end());
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  std::vector<FriBidiJoiningType> joining(chars.size());
  fribidi_get_bidi_types(line.data(), len, types.data());
  fribidi_get_bracket_types(line.data(), len, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  const FriBidiLevel max_level = fribidi_get_par_embedding_levels_ex(
      types.data(), brackets.data(), len, &direction, levels.data());
  if (max_level == 0) return chars;
  fribidi_get_joining_types(line.data(), len, joining.data());
  std::vector<FriBidiArabicProp> joined(joining.begin(), joining.end());
  fribidi_join_arabic(types.data(), len, levels.data(), joined.data());
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  fribidi_shape(flags, levels.data(), len, joined.data(), line.data());
  if (fribidi_reorder_line(flags, types.data(), len, 0, direction, levels.data(), line.data(),
                           nullptr) == 0)
    return chars;
  chars.assign(line.begin(), line.end());
  return chars;
}

}  // namespace graphics::shape
