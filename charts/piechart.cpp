// The pie chart screen: one sector per item around the screen's centre,
// each share in per cent just outside the rim, a framed legend in the lower
// left corner and the title centred at the top.
#include <cmath>
#include <cstdint>

#include "charts/charts.h"
#include "graphics/graphics.h"

namespace charts {

using graphics::bar;
using graphics::getch;
using graphics::getmaxx;
using graphics::getmaxy;
using graphics::itoa;
using graphics::moveto;
using graphics::outtext;
using graphics::outtextxy;
using graphics::pieslice;
using graphics::rectangle;
using graphics::setcolor;
using graphics::setfillstyle;
using graphics::settextjustify;
using graphics::settextstyle;

namespace {

// A value's sector in degrees, stored as a float: its per cent is read
// back from that float.
float sector_angle(std::int16_t value, std::int32_t sum) {
  return sum != 0 ? static_cast<float>(value * 360.0 / sum) : 0.0f;
}

}  // namespace

int pie_percent(std::int16_t value, std::int32_t sum) {
  return static_cast<int>(sector_angle(value, sum) * 100.0 / 360.0);
}

int slicechart(const std::int16_t* array, std::int16_t totno, std::int32_t sum,
               const char (*lable)[kLabelSize]) {
  std::int16_t x, y, i;
  float angle[11];
  float totang, xdir, ydir;
  char buffer[graphics::kItoaSize];

  totang = 0.0f;
  i = 1;
  x = static_cast<std::int16_t>(getmaxx());
  y = static_cast<std::int16_t>(getmaxy());
  while (i <= totno) {
    // With nothing to share out (every value 0) each item gets no angle,
    // rather than a division by zero.
    angle[i] = sector_angle(array[i], sum);
    totang = static_cast<float>(static_cast<double>(totang) + angle[i]);
    setfillstyle(1, i);
    // The angles are truncated to whole degrees here, so seven equal shares
    // end at 359 and leave the last degree open.
    if (sum != 0) {
      pieslice(x / 2, y / 2, static_cast<int>(static_cast<double>(totang) - angle[i]),
               static_cast<int>(totang), 150);
    }
    // 3.14 stands for pi on purpose: the labels' positions follow from it.
    xdir =
        static_cast<float>(std::cos((static_cast<double>(totang) - angle[i] / 2.0) * 3.14 / 180.0));
    ydir =
        static_cast<float>(std::sin((static_cast<double>(totang) - angle[i] / 2.0) * 3.14 / 180.0));
    itoa(pie_percent(array[i], sum), buffer, 10);
    // The centre is halved in integers, as for the sectors.
    moveto(static_cast<int>(x / 2 + xdir * 170.0 - 7.0),  // NOLINT(bugprone-integer-division)
           static_cast<int>(y / 2 - ydir * 170.0));       // NOLINT(bugprone-integer-division)
    outtext(buffer);
    outtext("%");
    bar(10, 300 + 20 * i, 20, 310 + 20 * i);
    outtextxy(35, 300 + 20 * i, lable[i]);
    itoa(array[i], buffer, 10);
    outtextxy(120, 300 + 20 * i, buffer);
    i++;
  }
  setcolor(14);
  // Sized by the loop's final i: level with the last swatch's bottom edge.
  rectangle(5, 315, 150, 20 * i + 290);
  settextjustify(1, 2);
  settextstyle(1, 0, 5);
  outtextxy(x / 2, 5, lable[0]);
  getch();
  return 0;
}

}  // namespace charts
