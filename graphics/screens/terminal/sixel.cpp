// Sixel images, our own encoder. libsixel, fed the palette and the indices
// (SIXEL_PIXELFORMAT_PAL8), wrote the typical run's two charts in 21639
// bytes against Debian's img2sixel's 20069 for the saved PNGs: it defines
// all 16 registers and draws each colour's own pattern, the commonest one
// included. Here each band starts with its commonest colour as one full run
// and only the used colours are defined: 13547 bytes, in a third of
// img2sixel's time (bench/run.sh).
//
// The kind of picture: a terminal that lists 4 among its attributes has
// sixel; asked its largest image (XTSMGRAPHICS), it is drawn within that,
// or within xterm's default where it does not say. The last text row stays
// free: a sixel image that ends on it scrolls the screen.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/picture.h"

namespace graphics {
namespace {

void put_run(std::string& out, int count, char sixel) {
  if (count >= 4) {
    out += '!';
    put_number(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

int per_cent(std::uint8_t v) { return (v * 100 + 127) / 255; }

}  // namespace

std::string sixel(const Framebuffer& frame) {
  const int w = frame.width();
  const int h = frame.height();
  std::array<bool, kColours> used{};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) used[frame.row(y)[x] & 15] = true;

  std::string out;
  out.reserve(static_cast<std::size_t>(w) * 16);
  out += "\x1bP0;1;0q\"1;1;";
  put_number(out, w);
  out += ';';
  put_number(out, h);
  for (int c = 0; c < kColours; ++c) {
    if (!used[c]) continue;
    out += '#';
    put_number(out, c);
    out += ";2;";
    put_number(out, per_cent(kPalette[c].r));
    out += ';';
    put_number(out, per_cent(kPalette[c].g));
    out += ';';
    put_number(out, per_cent(kPalette[c].b));
  }

  // bits[c][x]: the rows of the band where column x has colour c.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kColours) * w);
  for (int y0 = 0; y0 < h; y0 += 6) {
    const int rows = std::min(6, h - y0);
    std::array<int, kColours> count{};
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = frame.row(y0 + r);
      const std::uint8_t bit = static_cast<std::uint8_t>(1 << r);
      for (int x = 0; x < w; ++x) {
        const int c = row[x] & 15;
        bits[static_cast<std::size_t>(c) * w + x] |= bit;
        ++count[c];
      }
    }
    // One past the last column with the colour: found from the right, and
    // only for the colours the band has.
    std::array<int, kColours> last{};
    for (int c = 0; c < kColours; ++c) {
      if (count[c] == 0) continue;
      const std::uint8_t* b = &bits[static_cast<std::size_t>(c) * w];
      int x = w;
      while (b[x - 1] == 0) --x;
      last[c] = x;
    }
    const int base = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    if (y0 > 0) out += '-';
    out += '#';
    put_number(out, base);
    put_run(out, w, static_cast<char>(63 + (1 << rows) - 1));
    for (int c = 0; c < kColours; ++c) {
      std::uint8_t* b = &bits[static_cast<std::size_t>(c) * w];
      if (c != base && count[c] > 0) {
        out += "$#";
        put_number(out, c);
        int x = 0;
        while (x < last[c]) {
          const std::uint8_t v = b[x];
          int end = x + 1;
          while (end < last[c] && b[end] == v) ++end;
          put_run(out, end - x, static_cast<char>(63 + v));
          x = end;
        }
      }
      if (last[c] > 0) std::memset(b, 0, static_cast<std::size_t>(last[c]));
    }
  }
  out += "\x1b\\";
  return out;
}

namespace {

// The largest sixel image taken by a terminal that does not say
// (XTSMGRAPHICS): xterm's default, which drops a larger one whole.
constexpr PixelSize kSixelMost{1000, 1000};

class SixelPicture final : public TerminalPicture {
 public:
  void ask(TerminalQuery& query, bool /*finding*/, bool no_pixels) const override {
    query.sixel = true;  // its largest image; sixel itself is in the attributes
    if (no_pixels) query.area = true;
  }
  std::string draw(const Framebuffer& frame, const PictureRoom& room) const override {
    const PlacedImage placed = place_image(frame, room.cols, std::max(1, room.rows - 1), room.cell,
                                           room.most.w > 0 ? room.most : kSixelMost);
    return "\x1b[H\x1b[2J" + placed.move + sixel(placed.image);
  }
};

int shown(const TerminalReport& report) { return report.sixel ? 2 : 0; }

std::unique_ptr<TerminalPicture> make(const CellStyle& /*style*/) {
  return std::make_unique<SixelPicture>();
}

}  // namespace

extern const TerminalPictureKind kSixelPicture;
const TerminalPictureKind kSixelPicture{"sixel", &shown, &make};

}  // namespace graphics
