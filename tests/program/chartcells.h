// Test helper: the typical run's charts as character cells show them. The
// pie's sectors and the bars are 10, 20 and 30 in colours 1, 2 and 3, so
// their half cells in ANSI blue, green and cyan come in 1 : 2 : 3 (the
// sectors' areas, the bars' heights); a bar fills its bounding box, a
// sector far less.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/screens/terminal/termdecode.h"

namespace harness {

// Half cells of the pie's three sectors (ANSI blue, green, cyan).
struct Sectors {
  long blue, green, cyan;
};
inline Sectors sectors(const graphics::test::HalfCells& h) {
  return {h.count(4), h.count(2), h.count(6)};
}

// The rows (half cells) that one colour's half cells span.
inline int rows_spanned(const graphics::test::HalfCells& h, int colour) {
  int y0 = h.rows, y1 = -1;
  for (int y = 0; y < h.rows; ++y) {
    for (int x = 0; x < h.cols; ++x) {
      if (h.at(x, y) == colour) y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  return y1 < y0 ? 0 : y1 - y0 + 1;
}

// How much of the bounding box of one colour's half cells it fills: a bar
// fills all of it, a pie's sector far less.
inline double box_filled(const graphics::test::HalfCells& h, int colour) {
  int x0 = h.cols, y0 = h.rows, x1 = -1, y1 = -1;
  long n = 0;
  for (int y = 0; y < h.rows; ++y) {
    for (int x = 0; x < h.cols; ++x) {
      if (h.at(x, y) != colour) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      ++n;
    }
  }
  return n == 0 ? 0.0 : static_cast<double>(n) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The pie's sectors: 10, 20 and 30 of 60.
inline void expect_one_two_three(const Sectors& s) {
  ASSERT_GT(s.blue, 20) << "no blue sector";
  EXPECT_NEAR(static_cast<double>(s.green) / s.blue, 2.0, 0.4);
  EXPECT_NEAR(static_cast<double>(s.cyan) / s.blue, 3.0, 0.6);
}

// The bars: heights of 10, 20 and 30. Their areas come out less exactly:
// each bar's outline takes a different share of its few columns.
inline void expect_bars_one_two_three(const graphics::test::HalfCells& h) {
  const int blue = rows_spanned(h, 4), green = rows_spanned(h, 2), cyan = rows_spanned(h, 6);
  ASSERT_GT(blue, 5) << "no blue bar";
  EXPECT_NEAR(static_cast<double>(green) / blue, 2.0, 0.2);
  EXPECT_NEAR(static_cast<double>(cyan) / blue, 3.0, 0.3);
}

}  // namespace harness
