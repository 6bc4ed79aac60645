// Paints frames into pixel buffers of arbitrary shape: widths and heights
// from 0 up past two screens, 1 to 4 bytes a pixel (and the refused 0 and
// 5), rows longer than their pixels or (refused) shorter, buffers at odd
// addresses, frames of any size with any byte in them. Checks:
//   - no write leaves the buffer (AddressSanitizer on its exact storage);
//   - the bytes between rows and past the last pixel of each row keep
//     their value;
//   - every pixel holds one of the 16 palette values given;
//   - a refused buffer is left entirely alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/screens/window/paint.h"

namespace {

constexpr std::uint8_t kGuard = 0x5A;

int size_of(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange(0, 3);
    case 1:
      return in.ConsumeIntegralInRange(0, 2000);
    default:
      return in.ConsumeIntegralInRange(0, 700);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool full_frame = in.ConsumeBool();
  const int fw = full_frame ? graphics::kScreenWidth : in.ConsumeIntegralInRange(0, 50);
  const int fh = full_frame ? graphics::kScreenHeight : in.ConsumeIntegralInRange(0, 50);
  graphics::Framebuffer frame(fw, fh);
  for (int y = 0; y < fh && in.remaining_bytes() > 0; ++y) {
    // Any byte: the paint must take the low four bits of whatever is there.
    const std::vector<std::uint8_t> row = in.ConsumeBytes<std::uint8_t>(fw);
    if (!row.empty()) std::memcpy(frame.row(y), row.data(), row.size());
  }

  graphics::PixelTarget t;
  t.width = size_of(in);
  t.height = size_of(in);
  t.bytes_per_pixel = in.ConsumeIntegralInRange(0, 5);
  const int slack = in.ConsumeIntegralInRange(-4, 12);
  const int misalign = in.ConsumeIntegralInRange(0, 3);
  t.pitch = static_cast<std::ptrdiff_t>(t.width) * t.bytes_per_pixel + slack;
  const bool valid = t.width > 0 && t.height > 0 && t.bytes_per_pixel >= 1 &&
                     t.bytes_per_pixel <= 4 &&
                     t.pitch >= static_cast<std::ptrdiff_t>(t.width) * t.bytes_per_pixel;
  // Exactly the rows' bytes (the last row without its slack) after the
  // misaligned start: a write past the last pixel is a heap overflow.
  std::size_t bytes = static_cast<std::size_t>(misalign);
  if (t.height > 0 && t.pitch > 0) {
    bytes += static_cast<std::size_t>(t.pitch) * (t.height - 1) +
             static_cast<std::size_t>(t.width) * std::max(t.bytes_per_pixel, 0);
  }
  std::vector<std::uint8_t> storage(bytes, kGuard);
  t.pixels = storage.empty() ? nullptr : storage.data() + misalign;
  const std::uint32_t mask = t.bytes_per_pixel >= 1 && t.bytes_per_pixel < 4
                                 ? (1u << (8 * t.bytes_per_pixel)) - 1
                                 : 0xffffffffu;
  for (int i = 0; i < graphics::kColours; ++i) {
    t.colours[i] = in.ConsumeIntegral<std::uint32_t>() & mask;
  }

  graphics::paint_frame(frame, t);

  for (std::size_t i = 0; i < storage.size(); ++i) {
    const std::ptrdiff_t off = static_cast<std::ptrdiff_t>(i) - misalign;
    const bool pixel = valid && off >= 0 &&
                       off % t.pitch < static_cast<std::ptrdiff_t>(t.width) * t.bytes_per_pixel;
    if (!pixel && storage[i] != kGuard) {
      std::fprintf(stderr, "byte %zu outside the pixels changed (%dx%d, %d bytes, pitch %td)\n", i,
                   t.width, t.height, t.bytes_per_pixel, t.pitch);
      std::abort();
    }
  }
  if (!valid) return 0;
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x) {
      std::uint32_t v = 0;
      std::memcpy(&v, t.pixels + y * t.pitch + static_cast<std::ptrdiff_t>(x) * t.bytes_per_pixel,
                  static_cast<std::size_t>(t.bytes_per_pixel));
      bool found = false;
      for (std::uint32_t c : t.colours) found = found || c == v;
      if (!found) {
        std::fprintf(stderr, "pixel (%d, %d) = %#x is no palette value\n", x, y, v);
        std::abort();
      }
    }
  }
  return 0;
}
