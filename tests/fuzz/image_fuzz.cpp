// The terminal's three pictures of arbitrary frames at sizes from the
// fuzzer, as a lying terminal could ask for them: the text area (clamped
// as the screen clamps it), the cell size, the cells' count. Checks:
//   - a sixel image decodes to the frame resampled to the size chosen,
//     and defines only the registers it uses;
//   - the kitty commands carry the PNG whole, in chunks of at most 4096;
//   - cells stay inside the area they are given, in the 16 colours;
//   - the sizes chosen fit the area and keep at least 1 × 1.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/formats/png.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/query.h"
#include "tests/screens/terminal/halfblocks.h"
#include "tests/screens/terminal/termdecode.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "image fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using graphics::PixelSize;
  FuzzedDataProvider in(data, size);
  const int fw = in.ConsumeIntegralInRange(1, 200);
  const int fh = in.ConsumeIntegralInRange(1, 150);
  // The area as a terminal reports it, clamped as the screen does; the
  // image then at most 2 × here, for speed (the screen allows 8 ×).
  const PixelSize area{std::min(in.ConsumeIntegralInRange(1, 1 << 20), graphics::kMostPixels),
                       std::min(in.ConsumeIntegralInRange(1, 1 << 20), graphics::kMostPixels)};
  // Cells up to a few hundred: the read-back check costs cols × rows.
  const int cols = in.ConsumeIntegralInRange(1, 400);
  const int rows = in.ConsumeIntegralInRange(1, 200);
  const int cell_w = in.ConsumeIntegralInRange(0, graphics::kMostPixels);
  const int cell_h = in.ConsumeIntegralInRange(0, graphics::kMostPixels);
  const int what = in.ConsumeIntegralInRange(0, 2);
  graphics::Framebuffer frame(fw, fh);
  for (int y = 0; y < fh && in.remaining_bytes() > 0; ++y) {
    const std::vector<std::uint8_t> row =
        in.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(fw));
    for (std::size_t x = 0; x < row.size(); ++x) frame.row(y)[x] = row[x] & 15;
  }

  const PixelSize room{std::min(area.w, 2 * fw), std::min(area.h, 2 * fh)};
  const PixelSize fit = graphics::fit_whole({fw, fh}, room);
  check(fit.w >= 1 && fit.h >= 1, "an empty picture");
  check(fit.w <= std::max(1, room.w) && fit.h <= std::max(1, room.h), "the picture overflows");
  const graphics::Framebuffer image = graphics::resample(frame, fit.w, fit.h);

  if (what == 0) {
    const graphics::test::SixelImage img = graphics::test::decode_sixel(graphics::sixel(image));
    check(img.ok, "sixel does not decode");
    check(img.width == fit.w && img.height == fit.h, "sixel of another size");
    for (int y = 0; y < fit.h; ++y) {
      for (int x = 0; x < fit.w; ++x) check(img.at(x, y) == image.at(x, y), "sixel pixel");
    }
    for (const auto& [reg, rgb] : img.rgb) check(reg >= 0 && reg < 16, "sixel register");
  } else if (what == 1) {
    const std::vector<std::uint8_t> png = graphics::png_bytes(image);
    std::string payload;
    for (const auto& cmd : graphics::test::kitty_commands(graphics::kitty_png(png))) {
      check(cmd.payload.size() <= 4096, "kitty chunk too long");
      payload += cmd.payload;
    }
    const auto back = graphics::test::unbase64(payload);
    check(back.has_value() && *back == png, "kitty payload is not the PNG");
  } else {
    const PixelSize half = graphics::fit_cells({fw, fh}, cols, rows, cell_w, cell_h);
    check(half.w >= 1 && half.h >= 1, "no cells");
    check(half.w <= cols && half.h <= 2 * rows, "cells beyond the area");
    const int row = 1 + (rows - half.h / 2) / 2;
    const int col = 1 + (cols - half.w) / 2;
    const std::string out = graphics::test::half_blocks(frame, half, row, col);
    const graphics::test::HalfCells h = graphics::test::read_cells(out, cols, rows);
    long painted = 0;
    for (int c = 0; c < 16; ++c) painted += h.count(c);
    check(painted == static_cast<long>(half.w) * half.h, "cells painted outside the picture");
  }
  return 0;
}
