// Asking the terminal what it can show: Primary Device Attributes (a 4
// among the attributes means sixel), the largest sixel image it takes
// (XTSMGRAPHICS: xterm drops a larger one whole), the kitty graphics query
// (a=q) and, where the kernel does not know it, the text area's size in
// pixels (CSI 14 t). The queries go out together, followed by the attributes
// request, which every terminal of the VT100 line answers and answers last,
// so its reply ends the wait; a terminal that answers nothing costs the
// time limit and no more.
#pragma once

#include <string>
#include <string_view>

#include "graphics/screens/termscreen/image.h"

namespace graphics {

struct TerminalReport {
  bool replied = false;  // the attributes came back
  bool sixel = false;
  bool kitty = false;
  PixelSize area{};  // from CSI 14 t; 0 × 0 when not answered
  PixelSize most{};  // the largest sixel image; 0 × 0 when not answered
};

// The bytes that ask; CSI 14 t only when ask_area.
std::string terminal_queries(bool ask_area);

// Reads the terminal's answers as they arrive, in any cuts. Bytes that
// belong to no reply (keys typed meanwhile) are skipped.
class ReplyReader {
 public:
  // Returns true once the attributes' reply has been seen.
  bool feed(std::string_view bytes);
  const TerminalReport& report() const { return report_; }

 private:
  std::string pending_;
  TerminalReport report_;
};

// Sends the queries on out and reads the answers on in (a terminal) for at
// most timeout_ms, without echo meanwhile; the settings are put back after.
// The signals SignalWatch catches are held meanwhile.
TerminalReport ask_terminal(int in, int out, bool ask_area, int timeout_ms);

// The text area in cells and, when known, pixels (TIOCGWINSZ on fd).
struct TextArea {
  int cols = 0, rows = 0;
  PixelSize pixels{};
};
TextArea text_area(int fd);

}  // namespace graphics
