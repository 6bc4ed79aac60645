#include "graphics/screens/window/paint.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace graphics {
namespace {

constexpr std::array<std::uint8_t, kColours> ink_order() {
  std::array<std::uint8_t, kColours> order{};
  std::array<long, kColours> luma{};
  for (int i = 0; i < kColours; ++i) {
    order[i] = static_cast<std::uint8_t>(i);
    luma[i] = 299L * kPalette[i].r + 587L * kPalette[i].g + 114L * kPalette[i].b;
  }
  // Insertion sort: std::sort is constexpr too, but this reads plainly.
  for (int i = 1; i < kColours; ++i) {
    for (int j = i; j > 0 && luma[order[j]] < luma[order[j - 1]]; --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  return order;
}

// One pixel value stored in the host's order, whatever its width; the
// compiler turns the fixed-size copies into single stores.
inline void put(std::uint8_t* at, std::uint32_t value, int bpp) {
  switch (bpp) {
    case 4:
      std::memcpy(at, &value, 4);
      break;
    case 2: {
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(at, &v, 2);
      break;
    }
    case 1:
      *at = static_cast<std::uint8_t>(value);
      break;
    default: {
      // Three bytes: the value's low three, in the host's order.
      std::uint8_t bytes[4];
      std::memcpy(bytes, &value, 4);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, bytes, 3);
      } else {
        std::memcpy(at, bytes + 1, 3);
      }
    }
  }
}

void fill(std::uint8_t* row, int count, std::uint32_t value, int bpp) {
  if (count <= 0) return;
  if (bpp == 4) {
    auto* out = reinterpret_cast<std::uint32_t*>(row);
    // Window surfaces are 4-byte aligned; a buffer that is not gets the
    // byte-wise path below.
    if (reinterpret_cast<std::uintptr_t>(row) % alignof(std::uint32_t) == 0) {
      std::fill(out, out + count, value);
      return;
    }
  }
  for (int i = 0; i < count; ++i) put(row + static_cast<std::ptrdiff_t>(i) * bpp, value, bpp);
}

std::uint8_t* row_at(const PixelTarget& t, int y) {
  return t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch;
}

// Black everywhere outside the picture.
void paint_border(const PixelTarget& t, const Placement& p) {
  const std::uint32_t black = t.colours[0];
  for (int y = 0; y < t.height; ++y) {
    std::uint8_t* row = row_at(t, y);
    if (y < p.y || y >= p.y + p.height) {
      fill(row, t.width, black, t.bytes_per_pixel);
    } else {
      fill(row, p.x, black, t.bytes_per_pixel);
      fill(row + static_cast<std::ptrdiff_t>(p.x + p.width) * t.bytes_per_pixel,
           t.width - p.x - p.width, black, t.bytes_per_pixel);
    }
  }
}

// Each frame row written once at the scale, then copied to the scale - 1
// rows below it.
void paint_scaled(const Framebuffer& frame, const PixelTarget& t, const Placement& p) {
  const int bpp = t.bytes_per_pixel;
  const std::size_t bytes = static_cast<std::size_t>(p.width) * bpp;
  for (int fy = 0; fy < frame.height(); ++fy) {
    const std::uint8_t* in = frame.row(fy);
    const int first = p.y + fy * p.scale;
    std::uint8_t* out = row_at(t, first) + static_cast<std::ptrdiff_t>(p.x) * bpp;
    if (bpp == 4 && reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) == 0) {
      // The usual window surface: whole words, no per-pixel call.
      auto* o = reinterpret_cast<std::uint32_t*>(out);
      if (p.scale == 2) {
        // The common doubled frame: a pair of words per frame pixel.
        for (int fx = 0; fx < frame.width(); ++fx, o += 2) {
          const std::uint32_t pair[2] = {t.colours[in[fx] & 15], t.colours[in[fx] & 15]};
          std::memcpy(o, pair, sizeof pair);
        }
      } else {
        for (int fx = 0; fx < frame.width(); ++fx) {
          const std::uint32_t c = t.colours[in[fx] & 15];
          for (int k = 0; k < p.scale; ++k) *o++ = c;
        }
      }
    } else {
      std::uint8_t* o = out;
      for (int fx = 0; fx < frame.width(); ++fx) {
        fill(o, p.scale, t.colours[in[fx] & 15], bpp);
        o += static_cast<std::ptrdiff_t>(p.scale) * bpp;
      }
    }
    for (int k = 1; k < p.scale; ++k) {
      std::memcpy(row_at(t, first + k) + static_cast<std::ptrdiff_t>(p.x) * bpp, out, bytes);
    }
  }
}

// Window pixel i covers frame pixels [edges[i], edges[i + 1]): the frame
// cut into `parts` runs of whole pixels, none empty while parts <= length.
std::vector<int> cuts(int length, int parts) {
  std::vector<int> edges(static_cast<std::size_t>(parts) + 1);
  for (int i = 0; i <= parts; ++i) {
    edges[i] = static_cast<int>(static_cast<long long>(i) * length / parts);
  }
  return edges;
}

// Shrunk: per window row, the strongest ink of each frame column over the
// row's run of frame rows, then per window pixel the strongest over its
// run of columns (the pick is a maximum, so the two passes give the
// maximum over the whole block).
void paint_shrunk(const Framebuffer& frame, const PixelTarget& t, const Placement& p) {
  std::array<std::uint8_t, kColours> rank{};
  for (int r = 0; r < kColours; ++r) rank[kInkOrder[r]] = static_cast<std::uint8_t>(r);
  std::array<std::uint32_t, kColours> by_rank{};
  for (int r = 0; r < kColours; ++r) by_rank[r] = t.colours[kInkOrder[r]];

  const std::vector<int> xs = cuts(frame.width(), p.width);
  const std::vector<int> ys = cuts(frame.height(), p.height);
  std::vector<std::uint8_t> column(static_cast<std::size_t>(frame.width()));
  // Byte stores may alias anything; restrict-qualified locals let the
  // loops keep the tables and edges in registers.
  std::uint8_t* __restrict col = column.data();
  const std::uint8_t* __restrict ranks = rank.data();
  const int* __restrict edges = xs.data();
  const int fw = frame.width(), bpp = t.bytes_per_pixel;
  for (int wy = 0; wy < p.height; ++wy) {
    std::memset(col, 0, static_cast<std::size_t>(fw));
    for (int fy = ys[wy]; fy < ys[wy + 1]; ++fy) {
      const std::uint8_t* __restrict in = frame.row(fy);
      for (int fx = 0; fx < fw; ++fx) col[fx] = std::max(col[fx], ranks[in[fx] & 15]);
    }
    std::uint8_t* out = row_at(t, p.y + wy) + static_cast<std::ptrdiff_t>(p.x) * bpp;
    const auto strongest = [&](int wx) {
      std::uint8_t best = col[edges[wx]];
      for (int fx = edges[wx] + 1; fx < edges[wx + 1]; ++fx) best = std::max(best, col[fx]);
      return by_rank[best];
    };
    if (bpp == 4 && reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) == 0) {
      auto* o = reinterpret_cast<std::uint32_t*>(out);
      for (int wx = 0; wx < p.width; ++wx) o[wx] = strongest(wx);
    } else {
      for (int wx = 0; wx < p.width; ++wx) {
        put(out + static_cast<std::ptrdiff_t>(wx) * bpp, strongest(wx), bpp);
      }
    }
  }
}

}  // namespace

const std::array<std::uint8_t, kColours> kInkOrder = ink_order();

Placement place_frame(int fw, int fh, int tw, int th) {
  Placement p;
  if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return p;
  if (tw >= fw && th >= fh) {
    p.scale = std::min(tw / fw, th / fh);
    p.width = fw * p.scale;
    p.height = fh * p.scale;
  } else if (static_cast<long long>(tw) * fh <= static_cast<long long>(th) * fw) {
    // The width limits: full width, the height that keeps the aspect.
    p.width = tw;
    p.height = static_cast<int>((2LL * tw * fh + fw) / (2LL * fw));
  } else {
    p.height = th;
    p.width = static_cast<int>((2LL * th * fw + fh) / (2LL * fh));
  }
  // Rounding may reach past the other side, or to 0 in a 1-pixel window.
  p.width = std::clamp(p.width, 1, tw);
  p.height = std::clamp(p.height, 1, th);
  p.x = (tw - p.width) / 2;
  p.y = (th - p.height) / 2;
  return p;
}

void paint_frame(const Framebuffer& frame, const PixelTarget& t) {
  if (t.pixels == nullptr || t.width <= 0 || t.height <= 0 || t.bytes_per_pixel < 1 ||
      t.bytes_per_pixel > 4 || t.pitch < static_cast<std::ptrdiff_t>(t.width) * t.bytes_per_pixel) {
    return;
  }
  const Placement p = place_frame(frame.width(), frame.height(), t.width, t.height);
  paint_border(t, p);
  if (p.width == 0) return;
  if (p.scale > 0) {
    paint_scaled(frame, t, p);
  } else {
    paint_shrunk(frame, t, p);
  }
}

namespace {

// The value of an 8-bit channel in a mask of any width.
std::uint32_t channel(std::uint8_t v, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t top = mask >> shift;
  return static_cast<std::uint32_t>(((v * top + 127) / 255) << shift);
}

}  // namespace

std::array<std::uint32_t, kColours> true_colours(std::uint32_t red_mask, std::uint32_t green_mask,
                                                 std::uint32_t blue_mask,
                                                 std::uint32_t alpha_mask) {
  std::array<std::uint32_t, kColours> out{};
  for (int i = 0; i < kColours; ++i) {
    out[i] = channel(kPalette[i].r, red_mask) | channel(kPalette[i].g, green_mask) |
             channel(kPalette[i].b, blue_mask) | alpha_mask;
  }
  return out;
}

}  // namespace graphics
