// The frame painted into pixel buffers of every shape a window can have:
// where the picture lands, that nothing outside the buffer's rows is
// touched, and that shrinking keeps 1-pixel lines.
#include "graphics/screens/window/paint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace graphics {
namespace {

struct PlaceCase {
  int w, h;
  Placement want;
};

class PlaceFrame : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceFrame, WholeScaleOrShrunkWithTheAspectKeptAndCentred) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(place_frame(640, 480, c.w, c.h), c.want);
}

// Placement{x, y, width, height, scale}
INSTANTIATE_TEST_SUITE_P(WindowSizes, PlaceFrame,
                         testing::Values(PlaceCase{0, 0, {0, 0, 0, 0, 0}},
                                         PlaceCase{0, 480, {0, 0, 0, 0, 0}},
                                         PlaceCase{1, 1, {0, 0, 1, 1, 0}},
                                         PlaceCase{1, 1000, {0, 499, 1, 1, 0}},
                                         PlaceCase{451, 728, {0, 195, 451, 338, 0}},
                                         PlaceCase{700, 400, {83, 0, 533, 400, 0}},
                                         PlaceCase{639, 479, {0, 0, 639, 479, 0}},
                                         PlaceCase{640, 480, {0, 0, 640, 480, 1}},
                                         PlaceCase{2000, 300, {800, 0, 400, 300, 0}},
                                         PlaceCase{1920, 1080, {320, 60, 1280, 960, 2}},
                                         PlaceCase{1279, 2000, {319, 760, 640, 480, 1}}),
                         [](const testing::TestParamInfo<PlaceCase>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// A buffer with guard bytes before, after and between the rows, which the
// paint must leave as they were.
struct Buffer {
  static constexpr std::uint8_t kGuard = 0xA5;
  static constexpr int kLead = 16;
  std::vector<std::uint8_t> bytes;
  PixelTarget target;

  Buffer(int w, int h, int bpp, int slack, int misalign = 0) {
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(w) * bpp + slack;
    bytes.assign(static_cast<std::size_t>(kLead + misalign + pitch * h + kLead), kGuard);
    target.pixels = bytes.data() + kLead + misalign;
    target.width = w;
    target.height = h;
    target.pitch = pitch;
    target.bytes_per_pixel = bpp;
    // Values that use every byte of the pixel, none equal to the guard.
    for (int i = 0; i < kColours; ++i) {
      target.colours[i] = 0x01020304u * static_cast<std::uint32_t>(i + 1) & mask();
    }
  }
  std::uint32_t mask() const {
    return target.bytes_per_pixel >= 4 ? 0xffffffffu : (1u << (8 * target.bytes_per_pixel)) - 1;
  }
  std::uint32_t at(int x, int y) const {
    std::uint32_t v = 0;
    std::memcpy(&v,
                target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch +
                    static_cast<std::ptrdiff_t>(x) * target.bytes_per_pixel,
                static_cast<std::size_t>(target.bytes_per_pixel));
    return v;
  }
  int colour_at(int x, int y) const {
    for (int i = 0; i < kColours; ++i) {
      if (target.colours[i] == at(x, y)) return i;
    }
    return -1;
  }
  // Offsets of guard bytes that changed.
  std::vector<std::size_t> guards_touched() const {
    std::vector<std::size_t> bad;
    const std::size_t row_bytes = static_cast<std::size_t>(target.width) * target.bytes_per_pixel;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::ptrdiff_t off = static_cast<std::ptrdiff_t>(i) - (target.pixels - bytes.data());
      const bool inside = off >= 0 && off < target.pitch * target.height &&
                          static_cast<std::size_t>(off % target.pitch) < row_bytes;
      if (!inside && bytes[i] != kGuard) bad.push_back(i);
    }
    return bad;
  }
};

struct BufferCase {
  int w, h, bpp, slack, misalign;
};

class PaintBuffers : public testing::TestWithParam<BufferCase> {};

// A frame of every colour in stripes: whatever the size, every window pixel
// is a palette value, the border black, and nothing outside the rows moves.
TEST_P(PaintBuffers, StayInsideTheRowsAndWriteOnlyPaletteValues) {
  const BufferCase& c = GetParam();
  Framebuffer frame;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) frame.row(y)[x] = static_cast<std::uint8_t>(x / 40);
  }
  Buffer buf(c.w, c.h, c.bpp, c.slack, c.misalign);
  paint_frame(frame, buf.target);
  EXPECT_TRUE(buf.guards_touched().empty()) << buf.guards_touched().size() << " guard bytes";
  const Placement p = place_frame(640, 480, c.w, c.h);
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      const int colour = buf.colour_at(x, y);
      ASSERT_GE(colour, 0) << "(" << x << ", " << y << ") holds no palette value";
      const bool picture = x >= p.x && y >= p.y && x < p.x + p.width && y < p.y + p.height;
      if (!picture) {
        ASSERT_EQ(colour, 0) << "border (" << x << ", " << y << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PaintBuffers,
    testing::Values(BufferCase{0, 0, 4, 0, 0}, BufferCase{0, 5, 4, 0, 0}, BufferCase{5, 0, 4, 0, 0},
                    BufferCase{1, 1, 4, 0, 0}, BufferCase{1, 1, 1, 3, 0}, BufferCase{1, 1, 3, 1, 1},
                    BufferCase{451, 728, 4, 0, 0}, BufferCase{451, 728, 2, 2, 0},
                    BufferCase{451, 728, 3, 3, 1}, BufferCase{451, 728, 1, 5, 0},
                    BufferCase{639, 479, 4, 4, 2}, BufferCase{640, 480, 2, 0, 0},
                    BufferCase{641, 481, 3, 1, 0}, BufferCase{700, 400, 4, 0, 0},
                    BufferCase{2000, 300, 1, 0, 0}, BufferCase{1920, 1080, 4, 0, 0},
                    BufferCase{1300, 970, 3, 7, 3}, BufferCase{2, 3000, 4, 0, 0}),
    [](const testing::TestParamInfo<BufferCase>& i) {
      const BufferCase& c = i.param;
      return std::to_string(c.w) + "x" + std::to_string(c.h) + "_" + std::to_string(c.bpp) +
             "bytes_slack" + std::to_string(c.slack) + "_off" + std::to_string(c.misalign);
    });

TEST(PaintFrame, RefusesBuffersItCannotWriteSafely) {
  Framebuffer frame;
  frame.clear(15);
  struct Bad {
    const char* why;
    int bpp;
    int slack;
  };
  for (const Bad& b : {Bad{"pitch shorter than a row", 4, -1}, Bad{"0 bytes a pixel", 0, 0},
                       Bad{"5 bytes a pixel", 5, 0}}) {
    SCOPED_TRACE(b.why);
    Buffer buf(40, 30, std::max(b.bpp, 1), 0);
    buf.target.bytes_per_pixel = b.bpp;
    buf.target.pitch = static_cast<std::ptrdiff_t>(40) * b.bpp + b.slack;
    if (b.bpp == 0) buf.target.pitch = 0;
    paint_frame(frame, buf.target);
    for (std::uint8_t byte : buf.bytes) ASSERT_EQ(byte, Buffer::kGuard);
  }
  Buffer none(10, 10, 4, 0);
  none.target.pixels = nullptr;
  paint_frame(frame, none.target);  // must not crash
}

// At a whole-number scale every frame pixel is a scale × scale block.
TEST(PaintFrame, WholeScaleRepeatsEachPixel) {
  Framebuffer frame;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      frame.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
    }
  }
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    const int w = 640 * scale + 11, h = 480 * scale + 6;
    Buffer buf(w, h, 4, 0);
    paint_frame(frame, buf.target);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int fx = x - 5, fy = y - 3;
        const int want = fx >= 0 && fy >= 0 && fx < 640 * scale && fy < 480 * scale
                             ? frame.at(fx / scale, fy / scale)
                             : 0;
        ASSERT_EQ(buf.colour_at(x, y), want) << "(" << x << ", " << y << ")";
      }
    }
  }
}

// Lines of one frame pixel, at any shrink: the horizontal one stays a
// line across the whole picture, the vertical one a line down it (picking
// one frame pixel per window pixel loses such lines at 0.5x entirely).
TEST(PaintFrame, ShrinkingKeepsOnePixelLines) {
  for (int odd : {0, 1}) {
    Framebuffer frame;
    frame.clear(1);  // blue, as a pie sector behind its outline
    for (int x = 0; x < 640; ++x) frame.row(201 + odd)[x] = 14;
    for (int y = 0; y < 480; ++y) frame.row(y)[301 + odd] = 15;
    for (const auto& [w, h] : {std::pair{320, 240}, {451, 338}, {213, 160}, {639, 479}, {64, 48}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " odd " + std::to_string(odd));
      Buffer buf(w, h, 4, 0);
      paint_frame(frame, buf.target);
      for (int y = 0; y < h; ++y) {
        bool white = false;
        for (int x = 0; x < w; ++x) white = white || buf.colour_at(x, y) == 15;
        ASSERT_TRUE(white) << "the vertical line has a gap at row " << y;
      }
      for (int x = 0; x < w; ++x) {
        bool line = false;
        for (int y = 0; y < h; ++y) {
          const int c = buf.colour_at(x, y);
          line = line || c == 14 || c == 15;
        }
        ASSERT_TRUE(line) << "the horizontal line has a gap at column " << x;
      }
    }
  }
}

// Shrunk, every window pixel is a colour from the frame pixels under it:
// no colour is made up and none moves across the picture.
TEST(PaintFrame, ShrunkPixelsComeFromUnderThem) {
  Framebuffer frame;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      frame.row(y)[x] = static_cast<std::uint8_t>((x / 9 + y / 7) % 16);
    }
  }
  const int w = 451, h = 338;
  Buffer buf(w, h, 4, 0);
  paint_frame(frame, buf.target);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::set<int> under;
      for (int fy = y * 480 / h; fy < (y + 1) * 480 / h; ++fy) {
        for (int fx = x * 640 / w; fx < (x + 1) * 640 / w; ++fx) under.insert(frame.at(fx, fy));
      }
      ASSERT_TRUE(under.count(buf.colour_at(x, y))) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(InkOrder, BlackFirstThenBrighterColoursLater) {
  EXPECT_EQ(kInkOrder.front(), 0);
  EXPECT_EQ(kInkOrder.back(), 15);
  EXPECT_EQ(kInkOrder[kColours - 2], 14);  // yellow outlines over any fill
  std::set<int> all(kInkOrder.begin(), kInkOrder.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kColours));
}

}  // namespace
}  // namespace graphics
