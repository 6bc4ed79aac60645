// The two chart screens. Both draw through the graphics interface onto the
// screen initgraph opened, read the chart data without changing it, and
// return after one key press.
//   count:  0..7, the dialogue's bound (0 or less: no items)
//   values: slots 1..count hold the items' values, 0..32767 (slot 0 unused)
//   labels: NUL-terminated slots; slot 0 the title, 1..count the labels
//
// This folder holds the two charts (piechart.cpp, barchart.cpp), written
// against the classic calls alone.
// May use: graphics/graphics.*
#pragma once

#include <cstdint>

namespace charts {

// A title or label holds at most 14 characters as a reader counts them
// (grapheme clusters: a letter with its marks, a joined emoji), each at
// most a first code point and kClusterMarks more (Unicode's bound for
// stream-safe text). Input is UTF-8, so a slot has room for 14 such
// clusters of four-byte code points and the terminator.
inline constexpr int kLabelChars = 14;
inline constexpr int kClusterMarks = 30;
inline constexpr int kLabelSize = kLabelChars * (1 + kClusterMarks) * 4 + 1;

// Pie chart: sectors, per-cent shares, legend and title. Leaves colour 14
// and centred, top-aligned text for the bar chart. sum is the values' total
// (32 bits, so seven values of 32767 still add up); a sum of 0 draws no
// sector and gives every item 0%.
int slicechart(const std::int16_t* array, std::int16_t totno, std::int32_t sum,
               const char (*lable)[kLabelSize]);

// The per cent the pie chart shows beside a value's sector: the share of
// sum in whole per cent, truncated as the chart truncates it (0 for a sum
// of 0).
int pie_percent(std::int16_t value, std::int32_t sum);

// Bar chart: clears the screen, then axes, 3-D bars, values, labels and a
// scale from max down to 0. A max of 0 draws every bar at height 0.
int usebar(const std::uint16_t* array, std::int16_t totno, std::int16_t max,
           const char (*lab)[kLabelSize]);

}  // namespace charts
