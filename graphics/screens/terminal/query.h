// Asking the terminal what it can show: Primary Device Attributes (a 4
// among the attributes means sixel), the largest sixel image it takes
// (XTSMGRAPHICS: xterm drops a larger one whole), the kitty graphics query
// (a=q) and, where the kernel does not know them, the text area's size in
// pixels (CSI 14 t) and in cells: the cursor sent to the far corner and
// its position asked (DSR 6), as resize(1) does, since every terminal of
// the VT100 line answers that and answers it the same way (tmux 3.3 gives
// CSI 18 t's two numbers the wrong way round). Only what the picture needs
// is asked. The queries go
// out together, followed by the attributes request, which every terminal
// of the VT100 line answers and answers last, so its reply ends the wait;
// a terminal that answers nothing costs the time limit and no more.
//
// The kitty query is an APC string, which tmux takes for the pane's title
// and GNU screen for its hardstatus line, and the environment does not
// always tell them (TMUX is not passed on by ssh, some tools clear the
// environment, tmux may call itself xterm-256color). So it is never in the
// first round: that one asks the terminal's name and version (XTVERSION,
// CSI > 0 q, which a terminal that does not know it lets pass) in its
// place, and the kitty query follows in a second round, again closed by
// the attributes request, only when the first round's answers show no
// multiplexer: the attributes of a terminal of the VT220 line or later
// (tmux and GNU screen answer as a VT100), and no name of tmux or screen.
// A terminal that does not answer the first round in time is asked no
// second one.
//
// The answers are read through the one tokenizer (tokens.h): what is a
// reply fills the report, every other event is a key typed meanwhile and
// is handed on in order. A reply begun in time and cut off is finished or
// thrown away as a reply, never read as keys (tokens.h); one that begins
// after the limit is no key either: keys.h drops every sequence that is
// not a key.
//
// Every size a terminal or the kernel reports is clamped to kMostPixels a
// side (and the text area to kMostCells cells a side): no reply can make
// the pictures, their memory or their bytes grow without bound.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/input/tokens.h"
#include "graphics/screens/terminal/image.h"

namespace graphics {

// 8192 pixels is past any screen made today (8K is 7680 wide), so a true
// report is never cut; a lie costs at most one such picture.
constexpr int kMostPixels = 8192;
constexpr int kMostCells = 1000;

struct TerminalReport {
  bool replied = false;  // the attributes came back
  int level = 0;         // their first number: 1 VT100, 6 VT102, 61 ... 65 VT100 ... VT500 line
  std::string version;   // XTVERSION's answer ("tmux 3.3a", "kitty(0.26.5)"); empty when none
  bool sixel = false;
  bool kitty = false;
  PixelSize area{};   // from CSI 14 t; 0 × 0 when not answered
  PixelSize cells{};  // columns × rows from the cursor report; 0 × 0 when not answered
  PixelSize most{};   // the largest sixel image; 0 × 0 when not answered
};

// What to ask; the attributes request ends any query.
struct TerminalQuery {
  bool kitty = false;  // whether kitty graphics are there
  bool sixel = false;  // the largest sixel image (sixel itself is in the attributes)
  bool area = false;   // the text area in pixels
  bool cells = false;  // the text area in cells
  bool any() const { return kitty || sixel || area || cells; }
};

// The bytes of the first round; empty when nothing is asked. The kitty
// query's place holds the version request (XTVERSION).
std::string terminal_queries(const TerminalQuery& query);

// The second round: the kitty query and the attributes request.
std::string kitty_query();

// Whether the first round's report lets the kitty query go out: no
// multiplexer by the environment, by the attributes or by the name.
bool kitty_query_safe(const TerminalReport& first);

// Whether the terminal is a multiplexer that takes the kitty query (an APC
// string) for something else: tmux 3.3a sets the pane's title from it, GNU
// screen its hardstatus line. Told by TMUX, STY, or a TERM of tmux or
// screen, so that nothing is sent to find out.
bool multiplexer_from_environment();

// Picks the replies out of the events read.
class ReplyReader {
 public:
  // Takes the event into the report when it is a reply; false when it is
  // none (a key).
  bool take(const InputEvent& event);
  bool done() const { return report_.replied; }
  // How many attributes replies came: each round ends with one.
  int rounds() const { return rounds_; }
  const TerminalReport& report() const { return report_; }

 private:
  TerminalReport report_;
  int rounds_ = 0;
};

// Sends the queries on out and reads the answers on in (a terminal already
// in raw_settings) through tokenizer for at most timeout_ms, or until
// stop_fd (the signal pipe, -1 for none) is readable and ending (which
// takes what is in the pipe; null: none) says a signal ends the run: a
// resize meanwhile must not cost the answers. The events that are no
// reply are appended to others, in order. The second round (the kitty
// query), when sent, has a limit of its own from the first one's answer,
// so a terminal that answers nothing costs no more than one limit.
TerminalReport ask_terminal(int in, int out, const TerminalQuery& query, int timeout_ms,
                            InputTokenizer& tokenizer, std::vector<InputEvent>& others,
                            int stop_fd = -1, const std::function<bool()>& ending = nullptr);

// The text area in cells and, when known, pixels (TIOCGWINSZ on fd),
// clamped; 0 cells where the kernel does not know them (a serial line, a
// pseudo-terminal nobody sized).
struct TextArea {
  int cols = 0, rows = 0;
  PixelSize pixels{};
};
TextArea text_area(int fd);

}  // namespace graphics
