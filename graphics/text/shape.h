// A text as the fonts draw it: the characters of a UTF-8 text in the order
// they stand on the screen, left to right, composed and joined.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace graphics::shape {

// Bytes that are not UTF-8 become '?', one for each malformed sequence (its
// longest valid prefix, or its first byte). The rest is put in Unicode
// normalisation form C (utf8proc), so that a letter typed as a base and
// combining marks is the precomposed letter where one exists; then
// right-to-left runs (Hebrew, Arabic) are reordered into visual order and
// Arabic letters take their joined presentation forms (GNU FriBidi, loaded
// only for a text that holds a right-to-left character).
// A combining mark that stays on its own follows its base, also in a
// right-to-left run.
std::u32string visual(std::string_view text);

// The text in normalisation form C; for valid UTF-8 (a malformed sequence
// comes out as '?').
std::string nfc(std::string_view text);

// The end of the extended grapheme cluster (Unicode's user-perceived
// character, by utf8proc) that starts at byte `at` of a UTF-8 text: a
// letter with its combining marks, a joined emoji sequence, a Hangul
// syllable in jamo, CR LF. Each malformed sequence is a cluster of its own.
std::size_t next_cluster(std::string_view text, std::size_t at);

// True when `next`, after `prev`, goes on prev's grapheme cluster. `state`
// starts at 0 and is carried from one pair of a text to the next.
bool same_cluster(char32_t prev, char32_t next, int& state);

// The Arabic letter whose positional presentation form (initial, medial,
// final or isolated, as shaping gives them) `code` is: U+FE91 ARABIC
// LETTER BEH INITIAL FORM gives U+0628. Else 0, also for a ligature.
char32_t presentation_letter(char32_t code);

// True when every byte of text is ASCII, which shaping leaves as it is.
bool is_ascii(std::string_view text);

// A combining mark (general category Mn or Me): drawn over the character
// before it, taking no room of its own.
bool is_mark(char32_t code);

// A format character (category Cf: joiners, direction marks): no ink and
// no room.
bool is_format(char32_t code);

// East Asian Wide or Fullwidth (utf8proc's width of 2): a CJK ideograph,
// a Hangul syllable, a fullwidth form, an emoji shown as one. A terminal
// gives it two columns.
bool is_wide(char32_t code);

}  // namespace graphics::shape
