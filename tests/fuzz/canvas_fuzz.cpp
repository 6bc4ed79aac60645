// Drives the canvas with arbitrary calls and arguments: huge and negative
// coordinates, radii, angles, depths and sizes, pattern, colour, font and
// justification numbers out of range, long and malformed texts. Checks:
//   - no write leaves the framebuffer (AddressSanitizer on its storage);
//   - on small canvases, every shape call leaves the pixels outside its own
//     bounding box untouched, which also catches writes that wrap into the
//     next row and so stay inside the storage;
//   - every pixel is a colour index 0..15 afterwards.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/canvas.h"

namespace {

using graphics::Canvas;

// Mostly values near the frame, sometimes anything an int can hold.
int coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegral<int>();
    case 1:
      return in.ConsumeIntegralInRange(-100000, 100000);
    default:
      return in.ConsumeIntegralInRange(-40, 700);
  }
}

int small_number(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-20, 20);
}

struct Box {
  long long x0, y0, x1, y1;
};

Box box_of(long long a, long long b, long long c, long long d, long long grow) {
  return {std::min(a, c) - grow, std::min(b, d) - grow, std::max(a, c) + grow,
          std::max(b, d) + grow};
}

// Pixels outside box must equal those of before.
void check_outside(const Canvas& canvas, const std::vector<std::uint8_t>& before, const Box& box,
                   const char* call) {
  const graphics::Framebuffer& frame = canvas.frame();
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      if (x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1) continue;
      const std::size_t i = static_cast<std::size_t>(y) * frame.width() + x;
      if (frame.at(x, y) != before[i]) {
        std::fprintf(stderr, "%s wrote (%d, %d) outside [%lld..%lld] x [%lld..%lld]\n", call, x, y,
                     box.x0, box.x1, box.y0, box.y1);
        std::abort();
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Small canvases make edge cases common and the box check cheap; one run
  // in four draws on the full screen.
  const bool small = in.ConsumeIntegralInRange(0, 3) != 0;
  const int width = small ? in.ConsumeIntegralInRange(1, 48) : graphics::kScreenWidth;
  const int height = small ? in.ConsumeIntegralInRange(1, 48) : graphics::kScreenHeight;
  Canvas canvas(width, height);
  std::vector<std::uint8_t> before;

  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    const int call = in.ConsumeIntegralInRange(0, 14);
    // Shape calls name the box they may draw in, checked on small canvases.
    bool boxed = false;
    Box box{};
    const char* name = "";
    if (small) before = canvas.frame().pixels();
    switch (call) {
      case 0:
        canvas.setcolor(small_number(in));
        break;
      case 1: {
        const int pattern = small_number(in);
        canvas.setfillstyle(pattern, small_number(in));
        break;
      }
      case 2: {
        const int h = small_number(in);
        canvas.settextjustify(h, small_number(in));
        break;
      }
      case 3: {
        const int font = small_number(in);
        const int direction = small_number(in);
        canvas.settextstyle(font, direction, small_number(in));
        break;
      }
      case 4: {
        const int x = coordinate(in);
        canvas.moveto(x, coordinate(in));
        break;
      }
      case 5: {
        const int x = coordinate(in), y = coordinate(in);
        const graphics::Point pen = canvas.pen();
        canvas.lineto(x, y);
        box = box_of(pen.x, pen.y, x, y, 0);
        boxed = true;
        name = "lineto";
        break;
      }
      case 6:
      case 7:
      case 8: {
        const int a = coordinate(in), b = coordinate(in), c = coordinate(in), d = coordinate(in);
        if (call == 6) {
          canvas.line(a, b, c, d);
          name = "line";
        } else if (call == 7) {
          canvas.rectangle(a, b, c, d);
          name = "rectangle";
        } else {
          canvas.bar(a, b, c, d);
          name = "bar";
        }
        box = box_of(a, b, c, d, 0);
        boxed = true;
        break;
      }
      case 9: {
        const int a = coordinate(in), b = coordinate(in), c = coordinate(in), d = coordinate(in);
        const int depth = in.ConsumeBool() ? small_number(in) : coordinate(in);
        const int top = small_number(in);
        canvas.bar3d(a, b, c, d, depth, top);
        const long long reach = std::llabs(static_cast<long long>(depth)) + 1;
        box = box_of(a, b, c, d, reach);
        boxed = true;
        name = "bar3d";
        break;
      }
      case 10: {
        const int x = coordinate(in), y = coordinate(in);
        const int start =
            in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-800, 800);
        const int end =
            in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-800, 800);
        const int radius = in.ConsumeBool() ? coordinate(in) : in.ConsumeIntegralInRange(-5, 400);
        canvas.pieslice(x, y, start, end, radius);
        const long long r = std::llabs(static_cast<long long>(radius)) + 1;
        box = box_of(x, y, x, y, r);
        boxed = true;
        name = "pieslice";
        break;
      }
      case 11:
      case 12: {
        const int x = coordinate(in), y = coordinate(in);
        const std::string text = in.ConsumeRandomLengthString(300);
        if (call == 11) {
          canvas.outtextxy(x, y, text);
        } else {
          canvas.moveto(x, y);
          canvas.outtext(text);
        }
        break;
      }
      case 13:
        canvas.clearviewport();
        break;
      default: {
        // The state the pie chart leaves for the bar chart, then bar-chart
        // shaped calls, so chart-like sequences are common.
        canvas.setcolor(14);
        canvas.settextjustify(1, 2);
        canvas.settextstyle(in.ConsumeIntegralInRange(0, 2), 0, in.ConsumeIntegralInRange(1, 10));
        canvas.outtextxy(coordinate(in), coordinate(in), in.ConsumeRandomLengthString(20));
        break;
      }
    }
    if (small && boxed) check_outside(canvas, before, box, name);
  }

  for (std::uint8_t pixel : canvas.frame().pixels()) {
    if (pixel > 15) {
      std::fprintf(stderr, "pixel value %u is not a colour index\n", pixel);
      std::abort();
    }
  }
  return 0;
}
