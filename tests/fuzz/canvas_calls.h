// Drawing calls made from a fuzzer's input, for the writers' targets (svg,
// pdf): texts in every font and size, sectors, bars, lines and frames,
// mostly on screen.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "graphics/canvas.h"

namespace canvas_calls {

// Mostly on screen, so that the shapes are kept; sometimes anything.
inline int coordinate(FuzzedDataProvider& in, int limit) {
  if (in.ConsumeIntegralInRange(0, 7) == 7) return in.ConsumeIntegral<int>();
  return in.ConsumeIntegralInRange(0, limit);
}

inline void draw(FuzzedDataProvider& in, graphics::Canvas& canvas, int step) {
  const int x = coordinate(in, 639), y = coordinate(in, 479);
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
    case 1:
    case 2: {
      // With the input's integers used up these run 0, 1, 2: every font.
      const int font = (step + in.ConsumeIntegral<std::uint8_t>()) % 3;
      canvas.settextstyle(font, 0, 1 + (step * 4 + in.ConsumeIntegral<std::uint8_t>()) % 10);
      canvas.settextjustify(in.ConsumeIntegralInRange(0, 2), in.ConsumeIntegralInRange(0, 2));
      canvas.setcolor(in.ConsumeIntegral<std::uint8_t>());
      canvas.outtextxy(x, y, in.ConsumeRandomLengthString(64));
      break;
    }
    case 3:
      canvas.setfillstyle(in.ConsumeIntegralInRange(-1, 8), in.ConsumeIntegral<std::uint8_t>());
      canvas.pieslice(x, y, in.ConsumeIntegralInRange(-720, 720),
                      in.ConsumeIntegralInRange(-720, 720), in.ConsumeIntegralInRange(-1, 400));
      break;
    case 4:
      canvas.setfillstyle(in.ConsumeIntegralInRange(-1, 8), in.ConsumeIntegral<std::uint8_t>());
      canvas.bar3d(x, y, coordinate(in, 639), coordinate(in, 479),
                   in.ConsumeIntegralInRange(-5, 40), in.ConsumeBool());
      break;
    case 5:
      canvas.bar(x, y, coordinate(in, 639), coordinate(in, 479));
      break;
    default:
      if (in.ConsumeBool()) {
        canvas.line(x, y, coordinate(in, 639), coordinate(in, 479));
      } else {
        canvas.rectangle(x, y, coordinate(in, 639), coordinate(in, 479));
      }
  }
}

}  // namespace canvas_calls
