// Byte strings at the edges of well-formed UTF-8, each as the pieces the
// program's one check cuts it into: characters, and malformed sequences
// (each its longest well-formed prefix, or one byte). The text code, the
// SVG writer and the dialogue are all tested against them.
#pragma once

#include <string>
#include <vector>

namespace utf8_cases {

struct Piece {
  std::string bytes;
  bool valid;
};

struct Case {
  const char* name;
  std::vector<Piece> pieces;

  std::string text() const {
    std::string s;
    for (const Piece& p : pieces) s += p.bytes;
    return s;
  }
};

// No ASCII control, markup character or C1 control among them, which the
// users of the check treat each in its own way.
inline const std::vector<Case>& cases() {
  // clang-format off
  static const std::vector<Case> all = {
      {"first and last of two, three and four bytes",
       {{"\xC2\xA0", true}, {"\xDF\xBF", true}, {"\xE0\xA0\x80", true}, {"\xEF\xBF\xBD", true},
        {"\xF0\x90\x80\x80", true}, {"\xF4\x8F\xBF\xBF", true}}},
      {"either side of the surrogates", {{"\xED\x9F\xBF", true}, {"\xEE\x80\x80", true}}},
      {"surrogates", {{"\xED", false}, {"\xA0", false}, {"\x80", false},
                      {"\xED", false}, {"\xBF", false}, {"\xBF", false}}},
      {"overlong forms of two bytes", {{"\xC0", false}, {"\xAF", false},
                                       {"\xC1", false}, {"\xBF", false}}},
      {"overlong forms of three bytes", {{"\xE0", false}, {"\x80", false}, {"\xAF", false},
                                         {"\xE0", false}, {"\x9F", false}, {"\xBF", false}}},
      {"an overlong form of four bytes", {{"\xF0", false}, {"\x8F", false}, {"\xBF", false},
                                          {"\xBF", false}}},
      {"beyond U+10FFFF", {{"\xF4", false}, {"\x90", false}, {"\x80", false}, {"\x80", false},
                           {"\xF5", false}, {"\x80", false}, {"\x80", false}, {"\x80", false}}},
      {"bytes UTF-8 never uses", {{"\xF8", false}, {"\x88", false}, {"\xFE", false},
                                  {"\xFF", false}}},
      {"stray continuation bytes", {{"a", true}, {"\x80", false}, {"\xBF", false}, {"b", true}}},
      {"cut short before a character", {{"\xE2\x82", false}, {"x", true},
                                        {"\xF0\x9F", false}, {"\xC3\xA9", true}}},
      {"cut short at the end", {{"x", true}, {"\xF0\x9F\x98", false}}},
      {"a lone lead byte at the end", {{"\xC3", false}}},
  };
  // clang-format on
  return all;
}

}  // namespace utf8_cases
