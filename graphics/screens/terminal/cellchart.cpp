// Cells of four quadrants: each quadrant takes the commonest drawn index
// under it (the background only where nothing is drawn), so a filled
// region keeps its share and a thin line or a hatch its quadrant, as the
// half blocks did, at twice the resolution across. A cell shows two
// colours: where its quadrants hold more, the pair that shows the most of
// the cell's pixels wins. The texts are laid on top (see cellchart.h).
#include "graphics/screens/terminal/cellchart.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <variant>

#include "graphics/screens/terminal/image.h"
#include "graphics/text/shape.h"
#include "graphics/text/utf8.h"

namespace graphics {
namespace {

// Quadrant bits: upper left, upper right, lower left, lower right.
constexpr const char* kQuadrantGlyph[16] = {
    " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588",
};

using Counts = std::array<int, kColours>;

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// Drawn colours win over the background (0): a one-pixel line, a letter or
// a hatch keeps its place instead of vanishing in black.
int commonest_drawn(const Counts& c) {
  const auto best = std::max_element(c.begin() + 1, c.end());
  return *best > 0 ? static_cast<int>(best - c.begin()) : 0;
}

int commonest(const Counts& c) {
  return static_cast<int>(std::max_element(c.begin(), c.end()) - c.begin());
}

// Four quadrants in at most two colours: the pair and the quadrants that
// show the first one (the foreground).
struct TwoColours {
  int fg, bg, mask;
};

TwoColours two_colours(const std::array<int, 4>& q, const std::array<Counts, 4>& counts) {
  int distinct[4], n = 0;
  for (int c : q) {
    if (std::find(distinct, distinct + n, c) == distinct + n) distinct[n++] = c;
  }
  if (n == 1) return {q[0], q[0], 0};
  std::array<int, 4> total{};
  for (std::size_t k = 0; k < 4; ++k) {
    for (int v : counts[k]) total[k] += v;
  }
  int best_score = -1, best_a = distinct[0], best_b = distinct[1];
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const int a = distinct[i], b = distinct[j];
      int score = 0;
      for (int k = 0; k < 4; ++k) {
        const Counts& c = counts[static_cast<std::size_t>(k)];
        // A quadrant shown in its own colour counts whole, as its colour
        // stands for it (a thin line's quadrant too).
        score += q[static_cast<std::size_t>(k)] == a || q[static_cast<std::size_t>(k)] == b
                     ? total[static_cast<std::size_t>(k)]
                     : std::max(c[static_cast<std::size_t>(a)], c[static_cast<std::size_t>(b)]);
      }
      if (score > best_score) best_score = score, best_a = a, best_b = b;
    }
  }
  // The colour of the upper-left quadrant is the background, so that the
  // glyph never needs all four bits.
  int bg = best_a, fg = best_b;
  if (q[0] == fg) std::swap(bg, fg);
  int mask = 0;
  for (int k = 0; k < 4; ++k) {
    const int c = q[static_cast<std::size_t>(k)];
    const Counts& cnt = counts[static_cast<std::size_t>(k)];
    const bool shows_fg = c == fg || (c != bg && cnt[static_cast<std::size_t>(fg)] >
                                                     cnt[static_cast<std::size_t>(bg)]);
    if (shows_fg) mask |= 1 << k;
  }
  if (mask == 15) return {fg, fg, 0};
  return {fg, bg, mask};
}

// One character as the terminal takes it: its bytes (a base and its
// marks) and its columns.
struct Cluster {
  std::string bytes;
  int width;
};

// A chart text as placed, in cells.
struct CellText {
  int x, top, width, height;  // pixels
  int anchor;
  std::uint8_t colour;
  std::string text;
};

// Hebrew, Arabic, Syriac, Thaana, NKo and the like, and their
// presentation forms.
bool right_to_left(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

std::vector<Cluster> clusters(std::string_view text, bool ascii) {
  std::vector<Cluster> out;
  auto control = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); };
  if (shape::is_ascii(text)) {
    for (char c : text) {
      if (!control(static_cast<unsigned char>(c))) out.push_back({std::string(1, c), 1});
    }
    return out;
  }
  bool rtl = false;
  for (char32_t c : shape::visual(text)) {
    if (control(c)) continue;
    const int w = cell_width(c);
    if (w == 0) {
      // A mark goes with its base; a format character (a direction mark,
      // a joiner) has done its work in the shaping.
      if (!ascii && shape::is_mark(c) && !out.empty())
        text_detail::append_utf8(out.back().bytes, c);
      continue;
    }
    if (ascii && c >= 0x80) {
      out.push_back({"?", 1});
      continue;
    }
    Cluster k{{}, w};
    text_detail::append_utf8(k.bytes, c);
    out.push_back(std::move(k));
    rtl = rtl || right_to_left(c);
  }
  // Konsole reorders a line of right-to-left letters however it is asked
  // to; left-to-right override (LRO ... PDF) keeps the visual order. Both
  // take no cell, and a terminal that does not reorder ignores them.
  if (rtl && !out.empty()) {
    out.front().bytes.insert(0, "\u202D");
    out.back().bytes += "\u202C";
  }
  return out;
}

// The texts of the list in drawing order, each continuation on the same
// line (what outtext draws after outtext) joined to the text it continues.
std::vector<CellText> chart_texts(const DisplayList& list) {
  std::vector<CellText> out;
  for (const Shape& shape : list.shapes()) {
    const auto* t = std::get_if<TextShape>(&shape);
    if (t == nullptr || t->text.empty()) continue;
    if (!out.empty()) {
      CellText& last = out.back();
      if (last.top == t->top && last.height == t->height && last.colour == t->colour &&
          last.x + last.width == t->x) {
        last.text += t->text;
        last.width += t->width;
        continue;
      }
    }
    out.push_back({t->x, t->top, t->width, t->height, t->anchor, t->colour, std::string(t->text)});
  }
  return out;
}

class TextLayout {
 public:
  TextLayout(CellGrid& grid, const std::vector<std::uint8_t>& behind, const Framebuffer& frame,
             bool ascii)
      : grid_(grid),
        behind_(behind),
        taken_(static_cast<std::size_t>(grid.cols) * grid.rows, false),
        frame_w_(frame.width()),
        frame_h_(frame.height()),
        ascii_(ascii) {}

  void place(const CellText& t) {
    const long mid = long{t.top} + t.height / 2;
    if (mid < 0 || mid >= frame_h_ || long{t.x} + t.width <= 0 || t.x >= frame_w_) return;
    std::vector<Cluster> chars = clusters(t.text, ascii_);
    int n = 0;
    for (const Cluster& c : chars) n += c.width;
    if (n == 0) return;
    const int cols = grid_.cols;
    const int row = static_cast<int>(mid * grid_.rows / frame_h_);
    const double scale = static_cast<double>(cols) / frame_w_;
    long start;
    if (t.anchor == 1) {
      start = std::lround((t.x + t.width / 2.0) * scale - n / 2.0);
    } else if (t.anchor == 2) {
      start = std::lround((static_cast<double>(t.x) + t.width) * scale) - n;
    } else {
      start = static_cast<long>(std::floor(t.x * scale));
    }
    // Whole where it fits, even if moved in from the edge; cut at the edge
    // only when wider than the picture.
    const bool cut = n > cols;
    start = cut ? std::clamp(start, long{cols - n}, 0L) : std::clamp(start, 0L, long{cols - n});
    int best_row = -1, best_start = 0;
    long best_cost = -1;
    // Nearest free place: rows count three columns (a cell is about twice
    // as high as wide, and a text a row off still reads as its own).
    const int max_shift = cut ? 0 : cols - n;
    for (int r = 0; r < grid_.rows; ++r) {
      const long row_cost = 3L * std::abs(r - row);
      if (best_cost >= 0 && row_cost > best_cost) continue;
      for (int s = 0; s <= max_shift; ++s) {
        const long cost = row_cost + std::abs(s - start);
        if (best_cost >= 0 && cost >= best_cost) continue;
        const int from = cut ? static_cast<int>(start) : s;
        if (free(r, from, n)) best_cost = cost, best_row = r, best_start = from;
      }
      if (cut && free(r, static_cast<int>(start), n) && (best_cost < 0 || row_cost < best_cost)) {
        best_cost = row_cost, best_row = r, best_start = static_cast<int>(start);
      }
    }
    if (best_row < 0) return;
    int x = best_start;
    for (const Cluster& c : chars) {
      if (x >= 0 && x + c.width <= cols) {
        for (int k = 0; k < c.width; ++k) {
          Cell& cell = grid_.cells[index(best_row, x + k)];
          cell.glyph = k == 0 ? c.bytes : std::string();
          cell.fg = t.colour;
          cell.bg = behind_[index(best_row, x + k)];
          // A text on its own colour would not show.
          if (cell.bg == cell.fg) cell.bg = cell.fg == 0 ? 15 : 0;
          cell.text = true;
          taken_[index(best_row, x + k)] = true;
        }
      }
      x += c.width;
    }
  }

 private:
  std::size_t index(int r, int c) const { return static_cast<std::size_t>(r) * grid_.cols + c; }
  bool free(int r, int from, int n) const {
    for (int c = std::max(0, from); c < std::min(grid_.cols, from + n); ++c) {
      if (taken_[index(r, c)]) return false;
    }
    return true;
  }

  CellGrid& grid_;
  const std::vector<std::uint8_t>& behind_;
  std::vector<bool> taken_;
  int frame_w_, frame_h_;
  bool ascii_;
};

void put_colour(std::string& out, bool background, int index, CellColours colours) {
  if (colours == CellColours::kDirect) {
    const Rgb& c = kPalette[static_cast<std::size_t>(index & 15)];
    out += background ? "48;2;" : "38;2;";
    put_number(out, c.r);
    out += ';';
    put_number(out, c.g);
    out += ';';
    put_number(out, c.b);
    return;
  }
  const int a = ansi_colour(index);
  put_number(out, (a < 8 ? 30 + a : 90 + a - 8) + (background ? 10 : 0));
}

}  // namespace

std::vector<int> cell_bounds(int length, int n) {
  std::vector<int> b(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    b[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long>(i) * length / n);
  }
  for (int i = 0; i < n; ++i) {
    auto k = static_cast<std::size_t>(i);
    if (b[k + 1] <= b[k]) b[k + 1] = std::min(length, b[k] + 1);
    if (b[k] >= length) b[k] = length - 1;
  }
  return b;
}

int cell_width(char32_t c) {
  // utf8proc's own width is 0 for spacing marks (Mc), which terminals, as
  // wcwidth does, give a column; only its wide ones are taken.
  if (shape::is_mark(c) || shape::is_format(c) || c == 0x200B) return 0;
  return shape::is_wide(c) ? 2 : 1;
}

CellStyle cell_style_from_environment() {
  CellStyle style;
  const char* term = std::getenv("TERM");
  style.plain = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  // The program never sets its locale (its dialogue is byte for byte), so
  // the character set is read under the environment's for a moment.
  std::string codeset;
  if (const char* old = std::setlocale(LC_CTYPE, nullptr)) {
    const std::string saved = old;
    if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
  }
  const bool utf8 = codeset == "UTF-8" || codeset == "utf8";
  if (!utf8) {
    style.glyphs = CellGlyphs::kAscii;
  } else if (style.plain) {
    style.glyphs = CellGlyphs::kPlain;
  } else if (term != nullptr && std::strcmp(term, "linux") == 0) {
    style.glyphs = CellGlyphs::kFullBlock;
  }
  if (!style.plain) {
    style.enter = "\x1b[8l";
    style.leave = "\x1b[8h";
    if (const char* mlterm = std::getenv("MLTERM"); mlterm != nullptr && *mlterm != '\0') {
      style.enter += "\x1b]5379;use_ctl=false\x07";
      style.leave += "\x1b]5379;use_ctl=true\x07";
    }
  }
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    style.colours = CellColours::kDirect;
  }
  return style;
}

char plain_char(int index) {
  static constexpr char kChars[kColours + 1] = " #%+@&=:-XOo$S*.";
  return kChars[index & 15];
}

CellGrid cell_grid(const Framebuffer& frame, const DisplayList* list, int cols, int rows,
                   CellGlyphs glyphs) {
  CellGrid grid;
  grid.cols = std::max(1, cols);
  grid.rows = std::max(1, rows);
  grid.cells.resize(static_cast<std::size_t>(grid.cols) * grid.rows);

  // The shapes without the texts' pixels.
  Framebuffer shapes_only(1, 1);
  const Framebuffer* shapes = &frame;
  if (list != nullptr) {
    shapes_only = Framebuffer(frame.width(), frame.height());
    shapes_only.clear(0);
    for (const Shape& shape : list->shapes()) {
      if (!std::holds_alternative<TextShape>(shape)) paint(shapes_only, shape);
    }
    shapes = &shapes_only;
  }

  const int qcols = 2 * grid.cols;
  const std::vector<int> xs = cell_bounds(shapes->width(), qcols);
  const std::vector<int> ys = cell_bounds(shapes->height(), 2 * grid.rows);
  // Which quadrant column each source column counts for. Where there are
  // more quadrants than pixels, each takes at least the pixel it starts on.
  std::vector<int> quad_of(static_cast<std::size_t>(shapes->width()), -1);
  for (int q = 0; q < qcols; ++q) {
    for (int sx = xs[static_cast<std::size_t>(q)]; sx < xs[static_cast<std::size_t>(q) + 1]; ++sx) {
      quad_of[static_cast<std::size_t>(sx)] = q;
    }
  }
  std::vector<Counts> counts(static_cast<std::size_t>(2 * qcols));  // two quadrant rows
  std::vector<std::uint8_t> behind(grid.cells.size());
  for (int r = 0; r < grid.rows; ++r) {
    for (auto& c : counts) c.fill(0);
    for (int half = 0; half < 2; ++half) {
      const auto k = idx(2 * r + half);
      Counts* into = counts.data() + static_cast<std::size_t>(half) * qcols;
      for (int sy = ys[k]; sy < std::max(ys[k + 1], ys[k] + 1); ++sy) {
        const std::uint8_t* in = shapes->row(sy);
        for (int sx = 0; sx < shapes->width(); ++sx) {
          const int q = quad_of[static_cast<std::size_t>(sx)];
          if (q >= 0) ++into[q][in[sx] & 15];
        }
      }
      // Quadrant columns squeezed onto one pixel got none above.
      for (int q = 0; q < qcols; ++q) {
        Counts& c = into[q];
        if (std::all_of(c.begin(), c.end(), [](int v) { return v == 0; })) {
          const int sx = std::min(xs[static_cast<std::size_t>(q)], shapes->width() - 1);
          ++c[shapes->row(std::min(ys[k], shapes->height() - 1))[sx] & 15];
        }
      }
    }
    for (int x = 0; x < grid.cols; ++x) {
      const std::array<Counts, 4> quads = {
          counts[idx(2 * x)],
          counts[idx(2 * x + 1)],
          counts[idx(qcols + 2 * x)],
          counts[idx(qcols + 2 * x + 1)],
      };
      Cell& cell = grid.cells[static_cast<std::size_t>(r) * grid.cols + x];
      Counts all{};
      for (const Counts& c : quads) {
        for (std::size_t i = 0; i < all.size(); ++i) all[i] += c[i];
      }
      // Behind a text: the colour that covers most of the cell (the Linux
      // console has eight background colours).
      behind[static_cast<std::size_t>(r) * grid.cols + x] = static_cast<std::uint8_t>(
          glyphs == CellGlyphs::kFullBlock ? commonest(all) & 7 : commonest(all));
      if (glyphs == CellGlyphs::kQuadrants) {
        const std::array<int, 4> q = {commonest_drawn(quads[0]), commonest_drawn(quads[1]),
                                      commonest_drawn(quads[2]), commonest_drawn(quads[3])};
        const TwoColours two = two_colours(q, quads);
        cell.glyph = kQuadrantGlyph[two.mask];
        cell.fg = static_cast<std::uint8_t>(two.fg);
        cell.bg = static_cast<std::uint8_t>(two.bg);
      } else {
        const auto c = static_cast<std::uint8_t>(commonest_drawn(all));
        cell.fg = cell.bg = c;
        if (glyphs == CellGlyphs::kFullBlock && c != 0) {
          // The block in the foreground's sixteen colours.
          cell.glyph = "\u2588";
          cell.bg = 0;
        } else {
          cell.glyph = ' ';
        }
      }
    }
  }

  if (list != nullptr) {
    TextLayout layout(grid, behind, frame, glyphs == CellGlyphs::kAscii);
    for (const CellText& t : chart_texts(*list)) layout.place(t);
  }
  return grid;
}

std::string encode_cells(const CellGrid& grid, int row, int col, CellColours colours) {
  std::string out;
  out.reserve(grid.cells.size() * 6);
  int fg = -1, bg = -1;
  for (int r = 0; r < grid.rows; ++r) {
    out += "\x1b[";
    put_number(out, row + r);
    out += ';';
    put_number(out, col);
    out += 'H';
    for (int x = 0; x < grid.cols; ++x) {
      const Cell& cell = grid.at(x, r);
      if (cell.glyph.empty()) continue;  // the right half of a wide character
      const bool blank = cell.glyph == " ";
      const bool set_fg = !blank && cell.fg != fg;
      const bool set_bg = cell.bg != bg;
      if (set_fg || set_bg) {
        out += "\x1b[";
        if (set_fg) {
          put_colour(out, false, cell.fg, colours);
          fg = cell.fg;
          if (set_bg) out += ';';
        }
        if (set_bg) {
          put_colour(out, true, cell.bg, colours);
          bg = cell.bg;
        }
        out += 'm';
      }
      out += cell.glyph;
    }
  }
  out += "\x1b[0m";
  return out;
}

std::string plain_lines(const CellGrid& grid) {
  std::string out;
  out.reserve(grid.cells.size() + 2 * static_cast<std::size_t>(grid.rows));
  for (int r = 0; r < grid.rows; ++r) {
    const std::size_t line_start = out.size();
    for (int x = 0; x < grid.cols; ++x) {
      const Cell& cell = grid.at(x, r);
      // Without colours a text would run into a fill of the same
      // characters ("33%" into a "%" sector), so it keeps a blank cell on
      // either side.
      const bool beside_text =
          (x > 0 && grid.at(x - 1, r).text) || (x + 1 < grid.cols && grid.at(x + 1, r).text);
      if (cell.text) {
        out += cell.glyph;
      } else if (beside_text) {
        out += ' ';
      } else {
        out += plain_char(cell.glyph == " " ? cell.bg : cell.fg);
      }
    }
    while (out.size() > line_start && out.back() == ' ') out.pop_back();
    out += "\r\n";
  }
  return out;
}

}  // namespace graphics
