// Kitty graphics: the frame as our own PNG, sent in base64 chunks, shown
// at the cursor without moving it; every image removed before each
// drawing and at the end. The terminal says it has them by answering the
// graphics query (a=q) with OK. That query is an APC string, which tmux
// takes for the pane's title and GNU screen for its hardstatus line: it is
// not sent inside either (where kitty's images would not show anyway),
// when the environment says so, and otherwise only after a first round of
// answers showed neither (query.h).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "graphics/formats/png.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/picture.h"

namespace graphics {

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const unsigned v = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kitty_png(std::span<const std::uint8_t> png) {
  constexpr std::size_t kChunk = 4096;
  const std::string data = base64(png);
  std::string out;
  out.reserve(data.size() + data.size() / kChunk * 16 + 64);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kChunk, data.size() - at);
    const bool more = at + n < data.size();
    // The first chunk carries the keys; the others only say whether more follow.
    out += at == 0 ? "\x1b_Ga=T,f=100,q=2,C=1,m=" : "\x1b_Gm=";
    out += more ? '1' : '0';
    out += ';';
    out.append(data, at, n);
    out += "\x1b\\";
    at += n;
  } while (at < data.size());
  return out;
}

namespace {

class KittyPicture final : public TerminalPicture {
 public:
  void ask(TerminalQuery& query, bool finding, bool no_pixels) const override {
    if (finding && !multiplexer_from_environment()) query.kitty = true;
    if (no_pixels) query.area = true;
  }
  std::string draw(const Framebuffer& frame, const PictureRoom& room) const override {
    const PlacedImage placed = place_image(frame, room.cols, room.rows, room.cell, {});
    std::string out = "\x1b[H\x1b[2J" + placed.move;
    out += kKittyDeleteAll;
    out += kitty_png(png_bytes(placed.image));
    return out;
  }
  std::string end() const override { return kKittyDeleteAll; }
  // The chunk cut short ended, then a last chunk that ends its image
  // (quietly: q=2 asks for no reply, which would reach the shell as input).
  std::string cut() const override { return "\x1b\\\x1b_Gm=0,q=2;\x1b\\"; }
};

// Its exact colours beat sixel's whole per cent where a terminal has both.
int shown(const TerminalReport& report) { return report.kitty ? 3 : 0; }

std::unique_ptr<TerminalPicture> make(const CellStyle& /*style*/) {
  return std::make_unique<KittyPicture>();
}

}  // namespace

extern const TerminalPictureKind kKittyPicture;
const TerminalPictureKind kKittyPicture{"kitty", &shown, &make};

}  // namespace graphics
