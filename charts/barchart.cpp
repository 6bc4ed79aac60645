// The bar chart screen: two axes, one 3-D bar per item with its value above
// and its label below the axis, and an eleven-tick scale from max to 0.
// Draws in the colour and justification the pie chart left: colour 14 for
// the axes, centred/top text for values and labels.
#include <cstdint>

#include "charts/charts.h"
#include "graphics/graphics.h"

namespace charts {

using graphics::bar3d;
using graphics::clearviewport;
using graphics::getch;
using graphics::itoa;
using graphics::line;
using graphics::lineto;
using graphics::moveto;
using graphics::outtext;
using graphics::outtextxy;
using graphics::setcolor;
using graphics::setfillstyle;
using graphics::settextjustify;
using graphics::settextstyle;

int usebar(const std::uint16_t* array, std::int16_t totno, std::int16_t max,
           const char (*lab)[kLabelSize]) {
  std::int16_t i;
  float length;
  char buffer[graphics::kItoaSize];

  clearviewport();
  line(50, 40, 50, 450);
  line(50, 450, 600, 450);
  for (i = 1; i <= totno; i++) {
    setcolor(14);
    setfillstyle(i, i);
    // A truncating quotient, unsigned and 32 bits wide: 32767 × 400 must
    // not wrap. With max 0 (every value 0) the bars stay flat instead of
    // dividing by zero.
    length = 0.0f;
    if (max != 0) {
      // NOLINTBEGIN(bugprone-integer-division)
      length = static_cast<float>(static_cast<std::uint32_t>(array[i]) * 400u /
                                  static_cast<std::uint16_t>(max));
      // NOLINTEND(bugprone-integer-division)
    }
    bar3d(70 * i, static_cast<int>(450.0 - length), 70 * i + 50, 450, 10, 10);
    itoa(static_cast<std::int16_t>(array[i]), buffer, 10);
    settextstyle(2, 0, 8);
    setcolor(15);
    outtextxy(70 * i + 25, static_cast<int>(420.0 - length), buffer);
    settextstyle(2, 0, 5);
    outtextxy(70 * i + 25, 455, lab[i]);
  }
  for (i = 0; i <= 10; i++) {
    moveto(40, 50 + 40 * i);
    settextjustify(2, 0);
    itoa(static_cast<std::int32_t>(max) * (10 - i) / 10, buffer, 10);
    outtext(buffer);
    // The number leaves the pen where it began (right/bottom anchor), so
    // the tick runs from its end to the axis.
    lineto(50, 50 + 40 * i);
  }
  getch();
  return 0;
}

}  // namespace charts
