// The one UTF-8 check of the program, piece by piece.
#include "graphics/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/graphics/utf8_cases.h"

namespace {

using graphics::text_detail::append_utf8;
using graphics::text_detail::decode;
using graphics::text_detail::kReplacement;
using graphics::text_detail::next_char;

TEST(Utf8, DecodeCutsEachTextIntoCharactersAndMalformedSequences) {
  for (const utf8_cases::Case& c : utf8_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text();
    std::size_t i = 0, piece = 0;
    // Both bounds are needed: a decoder that cuts too finely runs out of pieces first, one that
    // cuts too coarsely runs out of text, and the two checks after the loop catch whichever is
    // left over.
    while (i < text.size() && piece < c.pieces.size()) {
      const utf8_cases::Piece& p = c.pieces[piece++];
      // Each decoder moves its own copy of the offset, so both start at the same byte.
      std::size_t start = i, again = i;
      char32_t code = 0;
      EXPECT_EQ(decode(text, i, code), p.valid) << "piece " << piece;
      EXPECT_EQ(text.substr(start, i - start), p.bytes) << "piece " << piece;
      // The drawing loop's decoder takes the same piece, a malformed one
      // as one replacement.
      const char32_t drawn = next_char(text, again);
      EXPECT_EQ(again, i) << "piece " << piece;
      if (p.valid) {
        std::string back;
        append_utf8(back, code);
        EXPECT_EQ(back, p.bytes) << "piece " << piece;
        EXPECT_EQ(drawn, code) << "piece " << piece;
      } else {
        EXPECT_EQ(drawn, kReplacement) << "piece " << piece;
      }
    }
    EXPECT_EQ(i, text.size());
    EXPECT_EQ(piece, c.pieces.size());
  }
}

TEST(Utf8, NulIsACharacter) {
  // The length is given because a view built from the pointer alone would stop at the NUL and be
  // empty.
  const std::string_view text("\0", 1);
  std::size_t i = 0;
  // Starts nonzero so that the last check proves decode stored the 0.
  char32_t code = 1;
  EXPECT_TRUE(decode(text, i, code));
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(code, 0u);
}

}  // namespace
