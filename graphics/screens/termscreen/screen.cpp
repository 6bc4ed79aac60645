// The terminal as the screen: the charts on the alternate screen, drawn
// as a sixel image, a kitty graphics image or character cells, whichever
// the terminal answers for (query.h), or as asked.
//
// Sixel and kitty show the frame pixel for pixel at the largest whole
// scale the text area (and for sixel the terminal's largest image) holds,
// shrunk when it holds less than one frame; sixel leaves the last text row
// free, since a sixel image that ends on it scrolls the screen. Cells fill as many cells as keep
// the frame's shape.
//
// A key wait blocks in one poll() on the terminal, the signal pipe and a
// pipe of our own for SIGWINCH, which redraws at the new size. Ctrl+C,
// SIGTERM, SIGHUP and SIGQUIT end the program by the signal, a terminal
// that has gone away with status 1; every way out leaves the alternate
// screen, shows the cursor and restores the settings (all under a signal
// hold), so the dialogue is on the screen again as it was.
#include "graphics/screens/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

#include "graphics/formats/png.h"
#include "graphics/screens/terminal.h"
#include "graphics/screens/termscreen/cellchart.h"
#include "graphics/screens/termscreen/image.h"
#include "graphics/screens/termscreen/query.h"

namespace graphics {
namespace {

constexpr int kExitTerminalGone = 1;
constexpr int kInterruptKey = 0;  // quit's Ctrl+C read as a key: SIGINT as the terminal sends it
// Long enough for a terminal over a slow link to answer, short enough not
// to be noticed when one never does.
constexpr int kQueryTimeoutMs = 200;
// Cell size taken when the terminal tells no pixels.
constexpr int kGuessCellW = 10;
constexpr int kGuessCellH = 20;
// The largest sixel image taken by a terminal that does not say
// (XTSMGRAPHICS): xterm's default, which drops a larger image whole.
constexpr PixelSize kSixelMost{1000, 1000};

constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// SIGWINCH's own pipe: SignalWatch's handlers end waits, this one only
// asks for a redraw.
int g_winch[2] = {-1, -1};
struct sigaction g_old_winch {};
bool g_winch_caught = false;

extern "C" void on_winch(int) {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_winch[1], &byte, 1);
  errno = saved_errno;
}

void catch_winch() {
  if (g_winch[0] < 0 && ::pipe2(g_winch, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = on_winch;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  g_winch_caught = ::sigaction(SIGWINCH, &action, &g_old_winch) == 0;
}

void release_winch() {
  if (g_winch_caught) ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  g_winch_caught = false;
}

bool take_winch() {
  char buffer[16];
  bool any = false;
  while (g_winch[0] >= 0 && ::read(g_winch[0], buffer, sizeof buffer) > 0) any = true;
  return any;
}

void put(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (errno == EAGAIN) {
        pollfd fd{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&fd, 1, -1);
      }
      continue;
    }
    if (n <= 0) return;  // the terminal is gone; nothing more to show
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string move_to(int row, int col) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

class TermScreen final : public Screen {
 public:
  TermScreen() = default;
  ~TermScreen() override { close(); }
  TermScreen(const TermScreen&) = delete;
  TermScreen& operator=(const TermScreen&) = delete;

  void open(TerminalPicture picture);
  void show(const Framebuffer& frame) override;
  void use_shapes(const DisplayList* list) override { shapes_ = list; }
  int wait_key(const Framebuffer& frame) override;

 private:
  // A stop has left the alternate screen (set_stop_output wrote it).
  void leave_screen() {
    on_screen_ = false;
    set_stop_output(nullptr, 0);
  }
  void measure();
  void draw(const Framebuffer& frame);
  void close();
  // Ends the program after close(): by signo, kInterruptKey or, with
  // gone, the terminal's loss.
  [[noreturn]] void quit(int signo, bool gone = false);
  void add(const KeyResult& keys);
  void block();

  TerminalPicture picture_ = TerminalPicture::kCells;
  CellStyle style_;                      // for cells
  const DisplayList* shapes_ = nullptr;  // the frame's shapes, for the texts
  std::string enter_, leave_;            // taking and giving back the screen
  TextArea area_;
  PixelSize cell_{};             // pixels of one cell; 0 × 0 unknown
  PixelSize asked_{};            // the text area as CSI 14 t gave it
  PixelSize most_ = kSixelMost;  // the largest sixel image the terminal takes
  bool open_ = false;
  bool on_screen_ = true;  // the alternate screen is ours (no stop since)
  std::deque<int> keys_;
  std::optional<SignalWatch> signals_;
  std::optional<TerminalInput> input_;
};

void TermScreen::open(TerminalPicture picture) {
  signals_.emplace();
  style_ = cell_style_from_environment();
  area_ = text_area(STDOUT_FILENO);
  const bool need_pixels = area_.pixels.w == 0;
  picture_ = picture;
  // In the background the terminal is not ours to ask (touching its
  // settings would stop us); such a run gets cells unless told otherwise.
  const bool in_front = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  // Asked unless told the kind and nothing else is to learn: sixel wants
  // the largest image, kitty the pixels where the kernel has none.
  const bool ask = picture == TerminalPicture::kDetect || picture == TerminalPicture::kSixel ||
                   (picture == TerminalPicture::kKitty && need_pixels);
  if (in_front && !style_.plain && ask) {
    const TerminalReport report =
        ask_terminal(STDIN_FILENO, STDOUT_FILENO, need_pixels, kQueryTimeoutMs);
    asked_ = report.area;
    if (report.most.w > 0) most_ = report.most;
    if (picture == TerminalPicture::kDetect) {
      picture_ = report.kitty   ? TerminalPicture::kKitty
                 : report.sixel ? TerminalPicture::kSixel
                                : TerminalPicture::kCells;
    }
  }
  // A terminal without escape sequences gets plain lines, whatever asked.
  if (picture_ == TerminalPicture::kDetect || style_.plain) picture_ = TerminalPicture::kCells;
  // After the queries: its flush drops any answer that came too late.
  input_.emplace();
  input_->begin_wait();
  catch_winch();
  enter_ = kEnter;
  leave_ = kLeave;
  if (picture_ == TerminalPicture::kCells) {
    enter_ += style_.enter;
    leave_.insert(0, style_.leave);
  }
  if (!style_.plain) {
    put(enter_);
    // Ctrl+Z hands the shell its main screen and cursor; after fg the
    // alternate screen is taken again and redrawn.
    set_stop_output(leave_.data(), leave_.size());
  }
  open_ = true;
  measure();
}

void TermScreen::measure() {
  area_ = text_area(STDOUT_FILENO);
  // A plain terminal (a shell buffer) need not tell its size: a line
  // printer's page then, less the line the cursor waits on.
  if (style_.plain) {
    area_.cols = area_.cols > 0 ? area_.cols : 80;
    area_.rows = (area_.rows > 0 ? area_.rows : 24) - 1;
  }
  area_.cols = std::max(area_.cols, 1);
  area_.rows = std::max(area_.rows, 1);
  PixelSize pixels = area_.pixels.w > 0 ? area_.pixels : asked_;
  // Without pixels now, the cells keep the size they had.
  if (pixels.w > 0 && pixels.h > 0) {
    cell_ = {std::max(1, pixels.w / area_.cols), std::max(1, pixels.h / area_.rows)};
  }
}

void TermScreen::draw(const Framebuffer& frame) {
  const PixelSize size{frame.width(), frame.height()};
  if (picture_ == TerminalPicture::kCells) {
    const PixelSize half = fit_cells(size, area_.cols, area_.rows, cell_.w, cell_.h);
    const CellGrid grid = cell_grid(frame, shapes_, half.w, half.h / 2, style_.glyphs);
    if (style_.plain) {
      put(plain_lines(grid));
      return;
    }
    const int row = 1 + (area_.rows - grid.rows) / 2;
    const int col = 1 + (area_.cols - grid.cols) / 2;
    put("\x1b[H\x1b[2J" + encode_cells(grid, row, col, style_.colours));
    return;
  }
  std::string out = "\x1b[H\x1b[2J";
  {
    const PixelSize cell = cell_.w > 0 ? cell_ : PixelSize{kGuessCellW, kGuessCellH};
    const int rows = picture_ == TerminalPicture::kSixel ? std::max(1, area_.rows - 1) : area_.rows;
    PixelSize room{area_.cols * cell.w, rows * cell.h};
    if (picture_ == TerminalPicture::kSixel) {
      room = {std::min(room.w, most_.w), std::min(room.h, most_.h)};
    }
    const PixelSize fit = fit_whole(size, room);
    const int used_cols = (fit.w + cell.w - 1) / cell.w;
    const int used_rows = (fit.h + cell.h - 1) / cell.h;
    out +=
        move_to(1 + std::max(0, rows - used_rows) / 2, 1 + std::max(0, area_.cols - used_cols) / 2);
    const Framebuffer image = fit == size ? frame : resample(frame, fit.w, fit.h);
    if (picture_ == TerminalPicture::kSixel) {
      out += sixel(image);
    } else {
      out += kKittyDeleteAll;
      out += kitty_png(png_bytes(image));
    }
  }
  put(out);
}

// Under a hold, so that a signal in the middle finds neither the screen
// half restored nor our handlers gone: it acts at the end.
void TermScreen::close() {
  if (!open_) return;
  SignalHold hold;
  open_ = false;
  std::string out;
  if (picture_ == TerminalPicture::kKitty) out += kKittyDeleteAll;
  if (!style_.plain) out += leave_;
  set_stop_output(nullptr, 0);
  put(out);
  release_winch();
  input_.reset();  // ends the wait: restores the settings
  const int pending = signals_ ? signals_->take() : 0;
  signals_.reset();
  // Caught after the last wait: deliver it as if we had never caught it.
  if (pending != 0) std::raise(pending);
}

void TermScreen::quit(int signo, bool gone) {
  close();
  if (gone) std::exit(kExitTerminalGone);
  if (signo == kInterruptKey) die_of_interrupt();
  die_of_signal(signo);
}

void TermScreen::add(const KeyResult& keys) {
  if (keys.interrupt) quit(kInterruptKey);
  keys_.insert(keys_.end(), keys.codes.begin(), keys.codes.end());
}

void TermScreen::show(const Framebuffer& frame) {
  if (const int signo = signals_->take(); signo != 0) quit(signo);
  // Stopped and continued behind the shell: drawn once we are in front.
  if (signals_->take_continued()) leave_screen();
  if (on_screen_) draw(frame);
}

void TermScreen::block() {
  pollfd fds[3];
  nfds_t n = 0;
  fds[n++] = pollfd{signals_->fd(), POLLIN, 0};
  if (g_winch[0] >= 0) fds[n++] = pollfd{g_winch[0], POLLIN, 0};
  const int input_at = static_cast<int>(n);
  if (input_->fd() >= 0) fds[n++] = pollfd{input_->fd(), POLLIN, 0};
  if (::poll(fds, n, -1) < 0) return;
  if (input_at < static_cast<int>(n) && fds[input_at].revents != 0) add(input_->read_keys());
}

int TermScreen::wait_key(const Framebuffer& frame) {
  show(frame);
  for (;;) {
    if (!keys_.empty()) break;
    if (const int signo = signals_->take(); signo != 0) quit(signo);
    // After a SIGCONT (fg) or whatever woke us: the terminal may be ours
    // again, or no longer.
    input_->follow();
    // A stop left the alternate screen (set_stop_output); it is taken
    // again once we are in front, not while bg runs us behind the shell.
    if (signals_->take_continued()) leave_screen();
    if (!on_screen_ && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
      if (!style_.plain) {
        put(enter_);
        set_stop_output(leave_.data(), leave_.size());
      }
      draw(frame);
      on_screen_ = true;
    }
    if (take_winch()) {
      measure();
      if (on_screen_) draw(frame);
    }
    // No terminal left to read a key from (hung up, not merely in the
    // background): nothing can end the wait.
    if (input_->fd() < 0 && ::tcgetpgrp(STDIN_FILENO) < 0) quit(0, true);
    block();
  }
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

}  // namespace

bool terminal_available(std::string& reason) {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) {
    reason = "standard input and output are not both a terminal";
    return false;
  }
  return true;
}

std::unique_ptr<Screen> open_terminal(TerminalPicture picture, std::string& reason) {
  if (!terminal_available(reason)) return nullptr;
  auto screen = std::make_unique<TermScreen>();
  screen->open(picture);
  return screen;
}

}  // namespace graphics
