// The terminal screen: the charts on the alternate screen, drawn
// as a sixel image, a kitty graphics image or character cells, whichever
// the terminal answers for (query.h), or as asked: one of the picture
// kinds of the table (picture.h), which says what to ask and draws.
//
// Sixel and kitty show the frame pixel for pixel at the largest whole
// scale the text area (and for sixel the terminal's largest image) holds,
// at most kMostScale, shrunk when it holds less than one frame; sixel
// leaves the last text row free, since a sixel image that ends on it
// scrolls the screen. Cells fill as many cells as keep the frame's shape.
//
// The key wait (keywait.h) holds the terminal from open to close; it
// redraws at a resize and after a stop, once in front again. A stop
// (Ctrl+Z) is the screen's own to act on (signals::screen_stops): between
// writes, never inside an image or while the terminal is asked, it leaves
// the screen and stops. Every way out leaves the alternate screen, shows
// the cursor and restores the settings (all under a signal hold), so the
// dialogue is on the screen again as it was.
//
// Every write is bounded (write_all): one that a terminal reading nothing
// leaves unfinished once a signal's patience is over cuts the output
// short. The bytes that then leave the screen first drop what the
// terminal has not yet read of ours and close the string it may be inside
// (tcflush, ST), so that what it reads next, whenever it reads again and
// even after the program has ended, is whole.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "graphics/input/keywait.h"
#include "graphics/input/signals.h"
#include "graphics/input/tty.h"
#include "graphics/screens/screens.h"
#include "graphics/screens/terminal/cellchart.h"
#include "graphics/screens/terminal/image.h"
#include "graphics/screens/terminal/picture.h"
#include "graphics/screens/terminal/query.h"

namespace graphics {
namespace {

// Long enough for a terminal over a slow link to answer, short enough not
// to be noticed when one never does.
constexpr int kQueryTimeoutMs = 200;
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The terminal opened again for writing, without blocking, so that one
// that reads nothing (a stalled link) never holds the program inside a
// write: write_all waits for room instead, and gives up once a signal
// ends the program. Standard output itself where it cannot be opened.
int g_out = STDOUT_FILENO;

void open_output() {
  const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && ::isatty(fd) == 1) {
    g_out = fd;
  } else if (fd >= 0) {
    ::close(fd);
  }
}

void close_output() {
  if (g_out != STDOUT_FILENO) ::close(g_out);
  g_out = STDOUT_FILENO;
}

// As much of bytes as one call takes at once, through interrupted calls:
// for a terminal whose pending output has just been dropped.
void put_now(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(g_out, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// Output stopped by Ctrl+S holds every byte, the closing ones too: clearing
// IXON starts it again (the line discipline does so when IXON goes off),
// and the settings are then put back as they were.
void restart_output() {
  termios now{};
  if (::tcgetattr(g_out, &now) != 0 || (now.c_iflag & IXON) == 0) return;
  termios off = now;
  off.c_iflag &= ~static_cast<tcflag_t>(IXON);
  if (::tcsetattr(g_out, TCSANOW, &off) == 0) ::tcsetattr(g_out, TCSANOW, &now);
}

// COLUMNS × LINES when both are whole numbers from 1 to kMostCells; else
// 0 × 0.
PixelSize cells_from_environment() {
  const auto number = [](const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v, &end, 10);
    return *end == '\0' && errno == 0 && n >= 1 && n <= kMostCells ? static_cast<int>(n) : 0;
  };
  const int cols = number("COLUMNS"), rows = number("LINES");
  return cols > 0 && rows > 0 ? PixelSize{cols, rows} : PixelSize{};
}

class TermScreen final : public Screen, private WaitSource {
 public:
  TermScreen() : wait_(KeyWait::Terminal::kScreen) {}
  ~TermScreen() override { close(); }
  TermScreen(const TermScreen&) = delete;
  TermScreen& operator=(const TermScreen&) = delete;

  // False, with the reason, when the screen cannot be taken safely.
  bool open(const TerminalPictureKind* kind, std::string& reason);
  void show(const Framebuffer& frame) override;
  void use_shapes(const DisplayList* list) override { shapes_ = list; }
  WaitResult wait_key(const Framebuffer& frame) override;
  bool covers_terminal() const override { return entered_; }

 private:
  void pump(KeyWait&) override { stop_if_asked(); }
  void refresh(bool back) override;
  void put(std::string_view bytes);
  void put_last(std::string_view bytes);
  void enter();
  void stop_if_asked();
  TerminalReport ask(const TerminalQuery& query, const std::function<bool()>& ending);
  void ask_again();
  void measure();
  void draw(const Framebuffer& frame);
  void close();

  std::unique_ptr<TerminalPicture> picture_;  // the kind shown
  CellStyle style_;                           // what the environment says of the terminal
  const DisplayList* shapes_ = nullptr;       // the frame's shapes, for the texts
  std::string enter_, leave_;                 // taking and giving back the screen
  std::string fatal_;                         // giving it back after a fault
  TextArea area_;
  PixelSize cell_{};         // pixels of one cell; 0 × 0 unknown
  PixelSize asked_{};        // the text area as CSI 14 t gave it
  PixelSize asked_cells_{};  // columns × rows as the terminal told them
  PixelSize most_{};         // the largest sixel image the terminal takes; 0 × 0 not told
  bool tell_area_ = true;    // whether it may answer CSI 14 t
  bool tell_most_ = true;    // ... and XTSMGRAPHICS
  bool open_ = false;
  bool entered_ = false;                // the alternate screen is ours, not left since
  bool cut_ = false;                    // a write gave up: the terminal holds part of one
  const Framebuffer* frame_ = nullptr;  // what a redraw draws
  KeyWait wait_;
};

void TermScreen::put(std::string_view bytes) {
  if (!write_all(g_out, bytes)) cut_ = true;
}

// The bytes that give the terminal back, after whatever cut the output
// short: what the terminal still holds of ours dropped (in front only: a
// flush from the background would stop us), its output started again, an
// open string closed, then bytes.
void TermScreen::put_last(std::string_view bytes) {
  if (!cut_ && write_all(g_out, bytes)) return;
  cut_ = false;
  if (in_front(g_out)) {
    ::tcflush(g_out, TCOFLUSH);
    restart_output();
  }
  put_now(picture_->cut() + std::string(bytes));
}

void TermScreen::enter() {
  put(enter_);
  entered_ = true;
  // Only where the write cannot block. The picture being written when the
  // fault came is closed first.
  fatal_ = picture_->cut() + leave_;
  if (g_out != STDOUT_FILENO) signals::set_fatal_output(g_out, fatal_);
}

// A stop caught since the last look: the screen left (not inside a
// picture: only between writes), then the process stops; after fg the
// wait takes the screen again and redraws. An ending signal comes first.
void TermScreen::stop_if_asked() {
  if (!signals::stop_pending() || signals::ending()) return;
  // Not only in front: in a job of several processes the shell may
  // already have taken the terminal back from one that stopped first, and
  // the screen these bytes leave is still ours.
  if (entered_) put_last(leave_);
  entered_ = false;
  signals::set_fatal_output(-1, {});
  signals::stop();
  wait_.leave_screen();
}

bool TermScreen::open(const TerminalPictureKind* kind, std::string& reason) {
  // Without the signal table nothing would restore the terminal after
  // Ctrl+C: the screen is not taken at all.
  if (const int error = wait_.signal_error(); error != 0) {
    reason = std::string("cannot watch for signals: ") + std::strerror(error);
    return false;
  }
  open_output();
  signals::screen_stops(true);
  style_ = cell_style_from_environment();
  area_ = text_area(STDOUT_FILENO);
  const bool no_pixels = area_.pixels.w == 0;
  // Only what the picture needs: the kind named, or every kind while the
  // terminal is asked which it shows.
  TerminalQuery query;
  if (kind != nullptr) {
    picture_ = kind->make(style_);
    picture_->ask(query, false, no_pixels);
  } else {
    for (const TerminalPictureKind* k : terminal_picture_kinds()) {
      k->make(style_)->ask(query, true, no_pixels);
    }
  }
  query.cells = area_.cols == 0 || area_.rows == 0;
  // In the background the terminal is not ours to ask (its settings are
  // not ours either); such a run gets cells unless told otherwise. A
  // terminal without escape sequences is asked nothing.
  TerminalReport report;
  if (wait_.terminal().held() && !style_.plain && query.any()) {
    // Only an ending signal cuts the asking short; the wait acts on the
    // others it takes meanwhile.
    report = ask(query, [this] {
      wait_.take_signals();
      return wait_.ending();
    });
    asked_ = report.area;
    asked_cells_ = report.cells;
    if (report.most.w > 0) most_ = report.most;
    // A question the terminal let pass is not understood: not asked again.
    tell_area_ = !query.area || report.area.w > 0;
    tell_most_ = !query.sixel || report.most.w > 0;
  }
  if (kind == nullptr) picture_ = detected_picture(report).make(style_);
  // A terminal without escape sequences gets plain lines, whatever asked.
  if (style_.plain) picture_ = make_plain_picture(style_);
  enter_ = std::string(kEnter) + picture_->enter();
  leave_ = picture_->leave() + std::string(kLeave);
  // A stop while asking acts now, before the screen is taken.
  stop_if_asked();
  if (!style_.plain) {
    // Continued after a stop while asking: the wait takes the screen once
    // in front (after bg the screen is the shell's).
    wait_.take_signals();
    if (!wait_.away()) enter();
  }
  open_ = true;
  measure();
  return true;
}

// A stop waits for the answers (the screen acts on it after them):
// stopped, the terminal would echo them on the shell's line, for the shell
// to read.
TerminalReport TermScreen::ask(const TerminalQuery& query, const std::function<bool()>& ending) {
  std::vector<InputEvent> keys;
  TerminalReport report = ask_terminal(STDIN_FILENO, g_out, query, kQueryTimeoutMs,
                                       wait_.terminal().tokenizer(), keys, signals::fd(), ending);
  wait_.add(keys);
  return report;
}

// The pixels a terminal told may change with its size (foot gives its
// window as the largest sixel image), and the kernel does not always know
// them: asked again before a redraw. Any signal cuts this short, left for
// the wait, which redraws again.
void TermScreen::ask_again() {
  if (!wait_.terminal().held()) return;
  TerminalQuery query;
  picture_->ask(query, false, text_area(STDOUT_FILENO).pixels.w == 0);
  query.sixel = query.sixel && tell_most_;
  query.area = query.area && tell_area_;
  if (!query.any()) return;
  const TerminalReport report = ask(query, nullptr);
  if (report.area.w > 0) asked_ = report.area;
  if (report.most.w > 0) most_ = report.most;
}

void TermScreen::measure() {
  area_ = text_area(STDOUT_FILENO);
  // Where the kernel knows no size (a serial line, a pseudo-terminal
  // nobody sized), the terminal's own answer, then COLUMNS and LINES as
  // curses takes them, then a VT100's page.
  if (area_.cols == 0 || area_.rows == 0) {
    const PixelSize told = asked_cells_.w > 0 ? asked_cells_ : cells_from_environment();
    area_.cols = told.w > 0 ? told.w : 80;
    area_.rows = told.h > 0 ? told.h : 24;
  }
  // A plain terminal (a shell buffer) scrolls: less the line the cursor
  // waits on.
  if (style_.plain) area_.rows -= 1;
  area_.cols = std::max(area_.cols, 1);
  area_.rows = std::max(area_.rows, 1);
  PixelSize pixels = area_.pixels.w > 0 ? area_.pixels : asked_;
  // Without pixels now, the cells keep the size they had.
  if (pixels.w > 0 && pixels.h > 0) {
    cell_ = {std::max(1, pixels.w / area_.cols), std::max(1, pixels.h / area_.rows)};
  }
}

void TermScreen::draw(const Framebuffer& frame) {
  const std::string out =
      picture_->draw(frame, PictureRoom{area_.cols, area_.rows, cell_, most_, shapes_});
  put(out);
}

void TermScreen::refresh(bool back) {
  ask_again();
  // Stopped while asking and continued behind the shell: drawn once in
  // front (the wait takes the continue).
  if (!in_front()) return;
  measure();
  if (back && !style_.plain) enter();
  if (frame_ != nullptr) draw(*frame_);
  stop_if_asked();
}

// Under a hold, so that a signal in the middle finds neither the screen
// half restored nor our handlers gone: it acts at the end.
void TermScreen::close() {
  if (!open_) return;
  SignalHold hold;
  open_ = false;
  std::string out = picture_->end();
  if (!style_.plain) out += leave_;
  signals::set_fatal_output(-1, {});
  // Left already by a stop: the shell's screen is not ours to write on.
  if (entered_) put_last(out);
  entered_ = false;
  signals::screen_stops(false);
  close_output();
  wait_.release();
}

void TermScreen::show(const Framebuffer& frame) {
  frame_ = &frame;
  // Stopped and continued behind the shell: drawn once we are in front.
  wait_.take_signals();
  if (!wait_.away()) draw(frame);
  stop_if_asked();
}

WaitResult TermScreen::wait_key(const Framebuffer& frame) {
  show(frame);
  return wait_.wait(*this);
}

}  // namespace

bool terminal_available(std::string& reason) {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) {
    reason = "standard input and output are not both a terminal";
    return false;
  }
  return true;
}

std::unique_ptr<Screen> open_terminal(const TerminalPictureKind* kind, std::string& reason) {
  if (!terminal_available(reason)) return nullptr;
  auto screen = std::make_unique<TermScreen>();
  if (!screen->open(kind, reason)) return nullptr;
  return screen;
}

}  // namespace graphics
