// Character cells: the chart in block symbols with its texts as terminal
// text (cellchart.h), as many cells as keep the frame's shape, centred.
// Every terminal shows them, so detection falls back on them; they ask
// nothing. What the environment says of the terminal (its glyphs, its
// colours, a right-to-left mode to turn off while the chart is up) comes
// with the style.
#include <memory>
#include <string>

#include "graphics/screens/terminal/cellchart.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/picture.h"

namespace graphics {
namespace {

class CellsPicture final : public TerminalPicture {
 public:
  explicit CellsPicture(const CellStyle& style) : style_(style) {}
  void ask(TerminalQuery& /*query*/, bool /*finding*/, bool /*no_pixels*/) const override {}
  std::string draw(const Framebuffer& frame, const PictureRoom& room) const override {
    const PixelSize half =
        fit_cells({frame.width(), frame.height()}, room.cols, room.rows, room.cell.w, room.cell.h);
    const CellGrid grid = cell_grid(frame, room.shapes, half.w, half.h / 2, style_.glyphs);
    const int row = 1 + (room.rows - grid.rows) / 2;
    const int col = 1 + (room.cols - grid.cols) / 2;
    return "\x1b[H\x1b[2J" + encode_cells(grid, row, col, style_.colours);
  }
  std::string enter() const override { return style_.enter; }
  std::string leave() const override { return style_.leave; }

 private:
  CellStyle style_;
};

int shown(const TerminalReport& /*report*/) { return 1; }

std::unique_ptr<TerminalPicture> make(const CellStyle& style) {
  return std::make_unique<CellsPicture>(style);
}

// The plain lines share the cells' grid, without a single escape
// sequence: no clearing, no cursor moves, no colours.
class PlainPicture final : public TerminalPicture {
 public:
  explicit PlainPicture(const CellStyle& style) : style_(style) {}
  void ask(TerminalQuery& /*query*/, bool /*finding*/, bool /*no_pixels*/) const override {}
  std::string draw(const Framebuffer& frame, const PictureRoom& room) const override {
    const PixelSize half =
        fit_cells({frame.width(), frame.height()}, room.cols, room.rows, room.cell.w, room.cell.h);
    return plain_lines(cell_grid(frame, room.shapes, half.w, half.h / 2, style_.glyphs));
  }

 private:
  CellStyle style_;
};

}  // namespace

extern const TerminalPictureKind kCellsPicture;
const TerminalPictureKind kCellsPicture{"cells", &shown, &make};

std::unique_ptr<TerminalPicture> make_plain_picture(const CellStyle& style) {
  return std::make_unique<PlainPicture>(style);
}

}  // namespace graphics
