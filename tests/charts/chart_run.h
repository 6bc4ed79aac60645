// Test harness for the chart screens: runs the pie chart and then the bar
// chart off screen, as the program does, and keeps each screen as it stood
// when its key wait began. Also checks text in a frame against the fonts'
// own rendering, so the tests pin positions without knowing glyph shapes.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/framebuffer.h"

namespace charts::test {

struct ChartData {
  std::string title;
  std::vector<std::pair<std::string, int>> items;  // label, value 0..32767
};

inline void PrintTo(const ChartData& d, std::ostream* os) { *os << '"' << d.title << '"'; }

// The drawing state the pie chart hands to the bar chart.
struct PieState {
  int colour, fill_pattern, fill_colour, font, direction, size, justify_h, justify_v;
};

struct Screens {
  graphics::Framebuffer pie;
  graphics::Framebuffer bar;
  PieState after_pie;
  int key_waits = 0;  // over both charts
};

// Totals the data as the dialogue does (32-bit sum, max of 0 and the values)
// and draws both screens.
Screens draw_charts(const ChartData& data);

inline constexpr int kCentreX = 319;
inline constexpr int kCentreY = 239;

// Whether text drawn with its box's top-left at box appears in frame in
// colour: inside the box of the text's ink, exactly the ink pixels have that
// colour. Columns beyond max_x are not looked at (for text that touches a
// line drawn after it). On failure the message shows both pictures.
testing::AssertionResult text_at(const graphics::Framebuffer& frame, std::uint8_t colour, int font,
                                 int size, std::string_view text, graphics::Point box,
                                 int max_x = INT_MAX);

// Text horizontally centred on x with its top at top (either rounding of
// half the width is accepted).
testing::AssertionResult centred_text_at(const graphics::Framebuffer& frame, std::uint8_t colour,
                                         int font, int size, std::string_view text, int x, int top);

// Pixel colour at (centre + r·cos a, centre − r·sin a), a in degrees.
std::uint8_t at_polar(const graphics::Framebuffer& frame, double degrees, double radius);

}  // namespace charts::test
