/*
 * Checks the conversion of integers to text through its two entrances: a table runs itoa() on a
 * buffer of kItoaSize, and detail::itoa_into is called directly with a stated size to see how text
 * is cut.
 */
#include "graphics/itoa.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace graphics {
namespace {

TEST(Itoa, WritesEveryRadixWithASignForNegatives) {
  const struct {
    // LLONG_MIN has no positive counterpart in its type. In radix 2 it takes a sign, 64 digits and
    // the terminator, so the buffer needs at least 66 characters.
    long long value;
    int radix;
    const char* text;
  } cases[] = {
      {0, 10, "0"},
      {7, 10, "7"},
      {-5, 10, "-5"},
      {30, 10, "30"},
      {-999, 10, "-999"},
      {255, 16, "ff"},
      {-255, 16, "-ff"},
      {255, 2, "11111111"},
      {35, 36, "z"},
      {36, 36, "10"},
      {8, 8, "10"},
      {LLONG_MAX, 10, "9223372036854775807"},
      {LLONG_MIN, 10, "-9223372036854775808"},
      {LLONG_MIN, 16, "-8000000000000000"},
      {LLONG_MIN, 36, "-1y2p0ij32e8e8"},
      {LLONG_MAX, 36, "1y2p0ij32e8e7"},
      {LLONG_MIN, 2, "-1000000000000000000000000000000000000000000000000000000000000000"},
      // A radix outside 2..36 means 10.
      {-42, 0, "-42"},
      {42, 1, "42"},
      {42, 37, "42"},
      {42, -16, "42"},
      {42, INT_MIN, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " radix " << c.radix);
    char buffer[kItoaSize];
    EXPECT_EQ(itoa(c.value, buffer, c.radix), buffer);
    EXPECT_EQ(std::string(buffer), c.text);
  }
}

TEST(Itoa, ShortBufferKeepsTheLeadingCharactersAndItsTerminator) {
  // Only reachable through the detail function: itoa() refuses small buffers.
  char small[4] = {'x', 'x', 'x', 'x'};
  // Four bytes leave three for text, so -12345 becomes -12.
  detail::itoa_into(-12345, small, sizeof small, 10);
  EXPECT_EQ(std::string(small), "-12");
  char none[1] = {'x'};
  // A size of 1 has room for the terminator alone.
  detail::itoa_into(5, none, 1, 10);
  EXPECT_EQ(none[0], '\0');
}

}  // namespace
}  // namespace graphics
