#include "graphics/text/shape.h"

#include <fribidi.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/lazy_library.h"
#include "graphics/text/utf8.h"

namespace graphics::shape {
namespace {

using text_detail::append_utf8;
using text_detail::next_char;

// Characters in visual order may need reordering only from the Hebrew
// block up (the bidirectional controls and Arabic presentation forms lie
// above it too); below it, no character is looked up.
constexpr char32_t kFirstRightToLeft = 0x0590;

// utf8proc and FriBidi, each loaded on the first text that needs it rather
// than at start: linking them cost a run of ASCII charts 6 % of its time
// (about 0.17 ms of loading and relocating two libraries it never calls).
// utf8proc serves any text beyond ASCII; FriBidi only text that holds a
// right-to-left character, so an accented Latin title never loads it.
// Without them (not installed), text is drawn unnormalised, in logical
// order, with no character taken for a mark and each character a cluster
// of its own.
struct Unicode {
  decltype(&utf8proc_decompose_char) decompose_char = nullptr;
  decltype(&utf8proc_get_property) get_property = nullptr;
  decltype(&utf8proc_normalize_utf32) normalize_utf32 = nullptr;
  decltype(&utf8proc_category) category = nullptr;
  decltype(&utf8proc_grapheme_break_stateful) grapheme_break = nullptr;
  decltype(&utf8proc_charwidth) charwidth = nullptr;
};

constexpr LazySymbol<Unicode> kUnicodeSymbols[] = {
    lazy_symbol<&Unicode::decompose_char>("utf8proc_decompose_char"),
    lazy_symbol<&Unicode::get_property>("utf8proc_get_property"),
    lazy_symbol<&Unicode::normalize_utf32>("utf8proc_normalize_utf32"),
    lazy_symbol<&Unicode::category>("utf8proc_category"),
    lazy_symbol<&Unicode::grapheme_break>("utf8proc_grapheme_break_stateful"),
    lazy_symbol<&Unicode::charwidth>("utf8proc_charwidth"),
};

struct Bidi {
  decltype(&fribidi_get_bidi_types) get_bidi_types = nullptr;
  decltype(&fribidi_get_bracket_types) get_bracket_types = nullptr;
  decltype(&fribidi_get_par_embedding_levels_ex) get_par_embedding_levels_ex = nullptr;
  decltype(&fribidi_get_joining_types) get_joining_types = nullptr;
  decltype(&fribidi_join_arabic) join_arabic = nullptr;
  decltype(&fribidi_shape) shape = nullptr;
  decltype(&fribidi_reorder_line) reorder_line = nullptr;
};

constexpr LazySymbol<Bidi> kBidiSymbols[] = {
    lazy_symbol<&Bidi::get_bidi_types>("fribidi_get_bidi_types"),
    lazy_symbol<&Bidi::get_bracket_types>("fribidi_get_bracket_types"),
    lazy_symbol<&Bidi::get_par_embedding_levels_ex>("fribidi_get_par_embedding_levels_ex"),
    lazy_symbol<&Bidi::get_joining_types>("fribidi_get_joining_types"),
    lazy_symbol<&Bidi::join_arabic>("fribidi_join_arabic"),
    lazy_symbol<&Bidi::shape>("fribidi_shape"),
    lazy_symbol<&Bidi::reorder_line>("fribidi_reorder_line"),
};

// utf8proc's functions, or null without all of them.
const Unicode* unicode() {
  static LazyLibrary<Unicode> library("libutf8proc.so.2", kUnicodeSymbols);
  static const Unicode* const functions = library.get();
  return functions;
}

// FriBidi's functions, or null without all of them.
const Bidi* bidi() {
  static LazyLibrary<Bidi> library("libfribidi.so.0", kBidiSymbols);
  static const Bidi* const functions = library.get();
  return functions;
}

// Whether the bidirectional algorithm can change anything in chars: a
// character of a right-to-left script (classes R and AL), an Arabic digit,
// or a control that opens a right-to-left embedding, override or isolate.
// Without one, a line's levels are all even and nothing moves or joins.
bool holds_right_to_left(const std::u32string& chars) {
  const Unicode* lib = unicode();
  for (char32_t c : chars) {
    if (c < kFirstRightToLeft || c > 0x10FFFF) continue;
    if (lib == nullptr) return true;
    switch (lib->get_property(static_cast<utf8proc_int32_t>(c))->bidi_class) {
      case UTF8PROC_BIDI_CLASS_R:
      case UTF8PROC_BIDI_CLASS_AL:
      case UTF8PROC_BIDI_CLASS_AN:
      case UTF8PROC_BIDI_CLASS_RLE:
      case UTF8PROC_BIDI_CLASS_RLO:
      case UTF8PROC_BIDI_CLASS_RLI:
        return true;
      default:
        break;
    }
  }
  return false;
}

// NFC of decoded characters in place, through utf8proc's own
// decomposition and canonical ordering (NUL is a character here, not an
// end).
void normalise(std::u32string& chars) {
  const Unicode* lib = unicode();
  if (lib == nullptr) return;
  std::vector<utf8proc_int32_t> buffer(chars.size() * 4 + 16);
  for (;;) {
    utf8proc_ssize_t n = 0;
    bool fits = true;
    for (char32_t c : chars) {
      int boundclass = 0;
      const utf8proc_ssize_t got = lib->decompose_char(
          static_cast<utf8proc_int32_t>(c), buffer.data() + n,
          static_cast<utf8proc_ssize_t>(buffer.size()) - n,
          static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STABLE), &boundclass);
      if (got < 0) return;  // cannot happen for valid code points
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
        return lib->get_property(buffer[static_cast<std::size_t>(at)])->combining_class;
      };
      for (utf8proc_ssize_t j = k; j > 0 && cls(j) != 0 && cls(j - 1) > cls(j); --j)
        std::swap(buffer[static_cast<std::size_t>(j)], buffer[static_cast<std::size_t>(j - 1)]);
    }
    n = lib->normalize_utf32(buffer.data(), n,
                             static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (n < 0) return;
    chars.assign(buffer.begin(), buffer.begin() + n);
    return;
  }
}

}  // namespace

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_mark(char32_t code) {
  const Unicode* lib = unicode();
  if (code > 0x10FFFF || lib == nullptr) return false;
  const utf8proc_category_t c = lib->category(static_cast<utf8proc_int32_t>(code));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_ME;
}

bool is_format(char32_t code) {
  const Unicode* lib = unicode();
  return code <= 0x10FFFF && lib != nullptr &&
         lib->category(static_cast<utf8proc_int32_t>(code)) == UTF8PROC_CATEGORY_CF;
}

bool is_wide(char32_t code) {
  const Unicode* lib = unicode();
  return code <= 0x10FFFF && lib != nullptr &&
         lib->charwidth(static_cast<utf8proc_int32_t>(code)) == 2;
}

char32_t presentation_letter(char32_t code) {
  // Arabic Presentation Forms-A and -B hold every positional form.
  if (code < 0xFB50 || code > 0xFEFC || (code > 0xFDFF && code < 0xFE70)) return 0;
  const Unicode* lib = unicode();
  if (lib == nullptr) return 0;
  const auto c = static_cast<utf8proc_int32_t>(code);
  switch (lib->get_property(c)->decomp_type) {
    case UTF8PROC_DECOMP_TYPE_INITIAL:
    case UTF8PROC_DECOMP_TYPE_MEDIAL:
    case UTF8PROC_DECOMP_TYPE_FINAL:
    case UTF8PROC_DECOMP_TYPE_ISOLATED:
      break;
    default:
      return 0;
  }
  utf8proc_int32_t letters[4];
  int boundclass = 0;
  const utf8proc_ssize_t n = lib->decompose_char(
      c, letters, 4, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT),
      &boundclass);
  // A ligature (lam-alef) is no one letter's form.
  return n == 1 ? static_cast<char32_t>(letters[0]) : 0;
}

bool same_cluster(char32_t prev, char32_t next, int& state) {
  const Unicode* lib = unicode();
  if (lib == nullptr || prev > 0x10FFFF || next > 0x10FFFF) return false;
  utf8proc_int32_t s = state;
  const bool split = lib->grapheme_break(static_cast<utf8proc_int32_t>(prev),
                                         static_cast<utf8proc_int32_t>(next), &s);
  state = s;
  return !split;
}

std::size_t next_cluster(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // ASCII followed by ASCII (nearly every label): one character a
  // cluster, but for CR LF, without loading utf8proc.
  if (byte(at) < 0x80 && (at + 1 == text.size() || byte(at + 1) < 0x80)) {
    return at + (byte(at) == '\r' && at + 1 < text.size() && byte(at + 1) == '\n' ? 2 : 1);
  }
  // Without utf8proc, same_cluster says no: each character on its own.
  std::size_t end = at;
  char32_t prev = next_char(text, end);
  int state = 0;
  while (end < text.size()) {
    std::size_t next = end;
    const char32_t c = next_char(text, next);
    if (!same_cluster(prev, c, state)) break;
    prev = c;
    end = next;
  }
  return end;
}

std::string nfc(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  std::u32string chars;
  for (std::size_t i = 0; i < text.size();) chars.push_back(next_char(text, i));
  normalise(chars);
  std::string out;
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

std::u32string visual(std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) chars.push_back(next_char(text, i));
  if (is_ascii(text)) return chars;

  normalise(chars);

  if (chars.size() > 4096 || !holds_right_to_left(chars)) return chars;
  const Bidi* lib = bidi();
  if (lib == nullptr) return chars;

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
  lib->get_bidi_types(line.data(), len, types.data());
  lib->get_bracket_types(line.data(), len, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  const FriBidiLevel max_level = lib->get_par_embedding_levels_ex(types.data(), brackets.data(),
                                                                  len, &direction, levels.data());
  if (max_level == 0) return chars;
  lib->get_joining_types(line.data(), len, joining.data());
  std::vector<FriBidiArabicProp> joined(joining.begin(), joining.end());
  lib->join_arabic(types.data(), len, levels.data(), joined.data());
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  lib->shape(flags, levels.data(), len, joined.data(), line.data());
  if (lib->reorder_line(flags, types.data(), len, 0, direction, levels.data(), line.data(),
                        nullptr) == 0)
    return chars;
  chars.assign(line.begin(), line.end());
  return chars;
}

}  // namespace graphics::shape
