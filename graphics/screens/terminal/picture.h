// The kinds of picture a terminal screen shows the charts as, as one
// table: each kind (sixel, kitty graphics, character cells) is one file
// behind one interface, TerminalPicture, which says what the kind asks the
// terminal, how it draws a frame into the text area and what it adds when
// the screen is taken and given back. Each file also holds the kind's row
// of the table: its name (as --terminal takes it), its detection from the
// terminal's report and its constructor. picture_kinds.cpp lists the rows.
//
// Adding a kind: one file with its TerminalPicture and its row, and the
// row listed in picture_kinds.cpp; the option, its usage text and the
// detection take it from there (the man page's list is checked against
// the table by a test).
//
// The plain lines for a terminal without escape sequences (TERM=dumb) are
// a TerminalPicture too (beside the cells, whose grid they share), but no
// row: the environment decides them before anything is asked, whatever
// kind was named, and they are not a kind to name.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "graphics/displaylist.h"
#include "graphics/framebuffer.h"
#include "graphics/screens/terminal/cellchart.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/query.h"

namespace graphics {

// Where a picture is drawn: the text area as the screen measured it.
struct PictureRoom {
  int cols = 1, rows = 1;               // at least 1 × 1
  PixelSize cell{};                     // pixels of one cell; 0 × 0 unknown
  PixelSize most{};                     // the largest sixel image told; 0 × 0 not told
  const DisplayList* shapes = nullptr;  // the frame's shapes (for cells' texts), or null
};

class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;
  // What the kind asks the terminal, added to query: `finding` while the
  // terminal is asked which kind it shows (every row is asked at once),
  // else for the kind itself, also again before a redraw after a resize;
  // `no_pixels` when the kernel does not know the text area's pixels.
  virtual void ask(TerminalQuery& query, bool finding, bool no_pixels) const = 0;
  // The bytes that draw the frame over the whole text area.
  virtual std::string draw(const Framebuffer& frame, const PictureRoom& room) const = 0;
  // What the kind adds to taking the alternate screen (after it) and to
  // giving it back (before it), at a stop as at the end.
  virtual std::string enter() const { return {}; }
  virtual std::string leave() const { return {}; }
  // What is written once the charts are done, before the screen is given
  // back (kitty removes its images).
  virtual std::string end() const { return {}; }
  // What closes a picture cut short (its output dropped after a stall),
  // before anything else is written: the string the terminal may be
  // inside ended with ST, which outside one is nothing.
  virtual std::string cut() const { return "\x1b\\"; }
};

struct TerminalPictureKind {
  std::string_view name;  // "sixel", as --terminal=KIND takes it
  // How well the terminal's report says it shows this kind: 0 not at all;
  // detection takes the kind of the highest.
  int (*shown)(const TerminalReport& report);
  std::unique_ptr<TerminalPicture> (*make)(const CellStyle& style);
};

// Every kind, in the order the usage text names them.
std::span<const TerminalPictureKind* const> terminal_picture_kinds();

// The kind the report shows best: the first of the highest `shown`.
const TerminalPictureKind& detected_picture(const TerminalReport& report);

// The plain lines: no escape sequence at all.
std::unique_ptr<TerminalPicture> make_plain_picture(const CellStyle& style);

}  // namespace graphics
