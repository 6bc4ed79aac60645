// Draws arbitrary UTF-8 in every font: texts built from code points of any
// plane (combining marks, right-to-left letters, Arabic, CJK, private use,
// unassigned) mixed with malformed bytes, at any size and position.
// Checks:
//   - no write leaves the framebuffer (AddressSanitizer on its storage);
//   - draw_text ends where text_width and text_height say the text ends;
//   - every pixel is a colour index 0..15 afterwards.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/text/text.h"
#include "graphics/text/utf8.h"

namespace {

// Code points mostly from the ranges the fonts treat apart.
char32_t code_point(FuzzedDataProvider& in) {
  static constexpr char32_t kRanges[][2] = {
      {0x20, 0x7E},     {0x00, 0x1F},     {0xA0, 0x17F},    {0x300, 0x36F},
      {0x370, 0x4FF},   {0x590, 0x6FF},   {0xFB50, 0xFEFF}, {0x3040, 0x30FF},
      {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xE000, 0xF8FF}, {0x10000, 0x10FFFF},
      {0x200B, 0x206F}, {0x0E00, 0x0E7F}, {0x0900, 0x097F}, {0xFFF0, 0xFFFF}};
  const auto& r = kRanges[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kRanges) - 1)];
  char32_t c = in.ConsumeIntegralInRange<char32_t>(r[0], r[1]);
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  return c;
}

int saturated(long long v) {
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int width = in.ConsumeIntegralInRange(1, 200);
  const int height = in.ConsumeIntegralInRange(1, 120);
  graphics::Framebuffer frame(width, height);
  for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
    const int font = in.ConsumeIntegralInRange(-1, 3);
    const int size = in.ConsumeIntegralInRange(-2, 12);
    const int x =
        in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-300, 300);
    const int top =
        in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-100, 200);
    std::string text;
    const int chars = in.ConsumeIntegralInRange(0, 40);
    for (int k = 0; k < chars && in.remaining_bytes() > 0; ++k) {
      if (in.ConsumeIntegralInRange(0, 7) == 0) {
        text += static_cast<char>(in.ConsumeIntegral<std::uint8_t>());  // maybe malformed
      } else {
        graphics::text_detail::append_utf8(text, code_point(in));
      }
    }
    const graphics::Point end =
        graphics::draw_text(frame, in.ConsumeIntegral<std::uint8_t>(), font, size, x, top, text);
    const int w = graphics::text_width(font, size, text);
    const int h = graphics::text_height(font, size);
    if (end.x != saturated(static_cast<long long>(x) + w) ||
        end.y != saturated(static_cast<long long>(top) + h)) {
      std::fprintf(stderr, "draw_text ended at (%d, %d), not (%d + %d, %d + %d)\n", end.x, end.y, x,
                   w, top, h);
      std::abort();
    }
  }
  for (std::uint8_t pixel : frame.pixels()) {
    if (pixel > 15) {
      std::fprintf(stderr, "pixel value %u is not a colour index\n", pixel);
      std::abort();
    }
  }
  return 0;
}
