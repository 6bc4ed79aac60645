// The two chart screens. Both draw through the graphics interface onto the
// screen initgraph opened, read the chart data without changing it, and
// return after one key press.
//   values: slots 1..count hold the items' values (slot 0 unused)
//   labels: 15-character slots; slot 0 the title, 1..count the labels
#pragma once

#include <cstdint>

namespace charts {

// 14 characters of up to 4 UTF-8 bytes each, and the terminator.
inline constexpr int kLabelSize = 57;

// Pie chart: sectors, per-cent shares, legend and title. Leaves colour 14
// and centred, top-aligned text for the bar chart.
int slicechart(const std::int16_t* array, std::int16_t totno, std::int32_t sum,
               const char (*lable)[kLabelSize]);

// Bar chart: clears the screen, then axes, 3-D bars, values, labels and a
// scale from max down to 0.
int usebar(const std::uint16_t* array, std::int16_t totno, std::int16_t max,
           const char (*lab)[kLabelSize]);

}  // namespace charts
