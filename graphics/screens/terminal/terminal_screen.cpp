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
// (Ctrl+Z) waits for the image being written to end, so that the leave
// bytes never land inside it. Every way out leaves the alternate screen,
// shows the cursor and restores the settings (all under a signal hold),
// so the dialogue is on the screen again as it was.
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

void put(std::string_view bytes) { write_all(g_out, bytes); }

// A picture's bytes, which a stop (Ctrl+Z) waits for: the leave bytes
// inside a sequence would garble it.
void put_picture(std::string_view bytes) {
  signals::begin_image();
  put(bytes);
  signals::end_image();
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

  void open(const TerminalPictureKind* kind);
  void show(const Framebuffer& frame) override;
  void use_shapes(const DisplayList* list) override { shapes_ = list; }
  WaitResult wait_key(const Framebuffer& frame) override;

 private:
  void pump(KeyWait&) override {}
  void refresh(bool back) override;
  TerminalReport ask(const TerminalQuery& query, const std::function<bool()>& ending);
  void ask_again();
  void measure();
  void draw(const Framebuffer& frame);
  void close();

  std::unique_ptr<TerminalPicture> picture_;  // the kind shown
  CellStyle style_;                           // what the environment says of the terminal
  const DisplayList* shapes_ = nullptr;       // the frame's shapes, for the texts
  std::string enter_, leave_;                 // taking and giving back the screen
  TextArea area_;
  PixelSize cell_{};         // pixels of one cell; 0 × 0 unknown
  PixelSize asked_{};        // the text area as CSI 14 t gave it
  PixelSize asked_cells_{};  // columns × rows as the terminal told them
  PixelSize most_{};         // the largest sixel image the terminal takes; 0 × 0 not told
  bool tell_area_ = true;    // whether it may answer CSI 14 t
  bool tell_most_ = true;    // ... and XTSMGRAPHICS
  bool open_ = false;
  const Framebuffer* frame_ = nullptr;  // what a redraw draws
  KeyWait wait_;
};

void TermScreen::open(const TerminalPictureKind* kind) {
  open_output();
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
  if (!style_.plain) {
    // Continued after a stop while asking: the wait takes the screen once
    // in front (after bg the screen is the shell's).
    wait_.take_signals();
    if (!wait_.away()) put(enter_);
    // Ctrl+Z hands the shell its main screen and cursor; after fg the
    // alternate screen is taken again and redrawn.
    signals::set_stop_output(leave_);
  }
  open_ = true;
  measure();
}

// A stop waits for the answers, as for an image: stopped, the terminal
// would echo them on the shell's line, for the shell to read.
TerminalReport TermScreen::ask(const TerminalQuery& query, const std::function<bool()>& ending) {
  std::vector<InputEvent> keys;
  signals::begin_image();
  const TerminalReport report =
      ask_terminal(STDIN_FILENO, g_out, query, kQueryTimeoutMs, wait_.terminal().tokenizer(), keys,
                   signals::fd(), ending);
  signals::end_image();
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
  if (style_.plain) {
    put(out);
  } else {
    put_picture(out);  // cells are no image, but a stop would garble them as well
  }
}

void TermScreen::refresh(bool back) {
  ask_again();
  // Stopped while asking and continued behind the shell: drawn once in
  // front (the wait takes the continue).
  if (!in_front()) return;
  measure();
  if (back && !style_.plain) {
    put(enter_);
    signals::set_stop_output(leave_);
  }
  if (frame_ != nullptr) draw(*frame_);
}

// Under a hold, so that a signal in the middle finds neither the screen
// half restored nor our handlers gone: it acts at the end.
void TermScreen::close() {
  if (!open_) return;
  SignalHold hold;
  open_ = false;
  std::string out = picture_->end();
  if (!style_.plain) out += leave_;
  signals::set_stop_output({});
  // Left already by a stop: the shell's screen is not ours to write on.
  if (!wait_.away()) put(out);
  close_output();
  wait_.release();
}

void TermScreen::show(const Framebuffer& frame) {
  frame_ = &frame;
  // Stopped and continued behind the shell: drawn once we are in front.
  wait_.take_signals();
  if (!wait_.away()) draw(frame);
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
  screen->open(kind);
  return screen;
}

}  // namespace graphics
