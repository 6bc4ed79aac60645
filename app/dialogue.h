// The console dialogue that fills the chart data: a title line, a count
// below 8, then one word and one whole number per item. Prompts go to `out`
// (flushed before each answer is read), so `out` carries exactly the
// dialogue; every other remark (a word for a number, a value out of range,
// a shortened text) goes to `err` as one line.
//
// Reading follows the classic line / word / number reads: a title is the
// rest of its line (a trailing CR dropped); words and numbers skip any
// leading white space, line breaks included, so an item may be typed on one
// line or two. A number is a whole white-space-separated word of an
// optional sign and decimal digits of any length; anything else is not a
// number, and the rest of its line is dropped before that number is read
// again.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "charts/charts.h"

namespace dialogue {

inline constexpr int kSlots = 20;                      // label table: slot 0 title, 1..7 labels
inline constexpr int kValues = 10;                     // value array: slot 0 unused
inline constexpr int kMaxCount = 7;                    // a count of 8 or more is read again
inline constexpr int kMaxChars = charts::kLabelChars;  // kept of a title or label
inline constexpr int kMaxValue = 32767;

using Label = char[charts::kLabelSize];

// Holds the whole dialogue. Fills lab[0] (title), lab[1..n] and
// value[1..n], and sets n (0 for a count of 0 or less), totval (the sum)
// and max (largest of 0 and the values). value[0] and the other inputs'
// starting values are the caller's. Returns false when the input ends
// before the data are complete; what was read so far stays filled.
//
// Titles and labels are stored in Unicode normalisation form C and keep at
// most kMaxChars UTF-8 characters of it, never a character cut in half;
// bytes that are not valid UTF-8 are stored as '?'.
bool readchart(std::istream& in, std::ostream& out, std::ostream& err, Label* lab,
               std::int16_t* value, std::int16_t& n, std::int32_t& totval, std::int16_t& max);

}  // namespace dialogue
