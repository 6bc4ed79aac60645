// Text beyond printable ASCII: shaped first (shape::visual), then each
// character drawn from the first face that has it: the console font or the
// Hershey tables, then Unifont, scaled to the font's capitals; a character
// that none has is drawn as U+FFFD. Combining marks sit over the character
// before them.
#include "graphics/text/scripts.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphics/bit_runs.h"
#include "graphics/fonts/fontdata.h"
#include "graphics/raster/raster.h"
#include "graphics/text/bitmap_glyphs.h"
#include "graphics/text/common.h"
#include "graphics/text/glyph_mask.h"
#include "graphics/text/mask_cache.h"
#include "graphics/text/shape.h"
#include "graphics/text/stroke_glyphs.h"
#include "graphics/text/text.h"
#include "graphics/text/unifont.h"

namespace graphics::text_detail {

namespace {

// The console font's capitals: rows of 'H' (7 in Lat15-VGA8) and the row
// below them, the base line.
struct ConsoleMetrics {
  int cap;
  int base;
};
const ConsoleMetrics& console_metrics() {
  static const ConsoleMetrics m = [] {
    const int h = console_glyph('H');
    int first = fd::kConsoleCell, last = -1;
    for (int row = 0; row < fd::kConsoleCell; ++row) {
      if (fd::kConsoleBitmap[h][row] == 0) continue;
      first = std::min(first, row);
      last = row;
    }
    return last < 0 ? ConsoleMetrics{7, 7} : ConsoleMetrics{last - first + 1, last + 1};
  }();
  return m;
}

// Unifont's whole-number scale nearest the capitals of the font it stands
// in for, at least 1.
int unifont_scale(int cap_px) {
  return std::max(1, (2 * cap_px + unifont::kCapHeight) / (2 * unifont::kCapHeight));
}

// Unifont glyphs looked up once a run: the file is searched on first need.
const unifont::Glyph& unifont_glyph(char32_t code) {
  static std::unordered_map<char32_t, unifont::Glyph> found;
  auto it = found.find(code);
  if (it == found.end()) it = found.emplace(code, unifont::find(code)).first;
  return it->second;
}

enum class Kind : std::uint8_t {
  kConsole,
  kStroke,
  kStrokeMark,
  kUnifont,
  kUnifontMark,
  kBox,
  kNone
};

struct Item {
  Kind kind;
  int glyph;      // console or stroke glyph index
  char32_t code;  // Unifont's character
  int width;      // pixels (console, Unifont, box) or font units (strokes)
};

// What draws one character in a font.
Item resolve(int font, const fd::StrokeFont* strokes, char32_t code, int cell) {
  if (shape::is_format(code)) return {Kind::kNone, 0, code, 0};
  const bool mark = shape::is_mark(code);
  if (strokes != nullptr) {
    const int g = find_stroke_glyph(*strokes, code);
    if (g >= 0) {
      return {mark ? Kind::kStrokeMark : Kind::kStroke, g, code,
              mark ? 0 : strokes->glyphs[g].advance};
    }
  } else if (code >= 0x20 && code != 0x7F) {
    const int g = find_console_glyph(code);
    if (g >= 0 && !mark) {
      // The console font maps every form of most Arabic letters to the
      // letter's one bitmap, so joined forms drawn from it would not join:
      // Unifont has each form. The isolated form too, so that a word is
      // drawn in one face.
      const char32_t letter = shape::presentation_letter(code);
      if (letter == 0 || find_console_glyph(letter) != g || unifont_glyph(code).width == 0)
        return {Kind::kConsole, g, code, cell};
    }
  }
  (void)font;
  const unifont::Glyph& u = unifont_glyph(code);
  if (u.width > 0 && (code >= 0x20 && (code < 0x7F || code >= 0xA0))) {
    return {mark ? Kind::kUnifontMark : Kind::kUnifont, 0, code, mark ? 0 : u.width};
  }
  return {Kind::kBox, 0, 0xFFFD, 0};
}

// A text laid out in one font and size: where each item goes.
struct Layout {
  struct Placed {
    Item item;
    std::int64_t px;     // pixels from the text's left edge, bitmaps' share
    std::int64_t units;  // font units from it, strokes' share
    int prev;            // index of the item a mark sits on, or -1
  };
  std::vector<Placed> items;
  std::int64_t px = 0;
  std::int64_t units = 0;
};

Layout lay_out(int font, int size, std::string_view text) {
  const fd::StrokeFont* strokes = stroke_font(font);
  const int s = clamp_size(size);
  const int cell = fd::kConsoleCell * s;
  const int cap = strokes != nullptr ? stroke_size(*strokes, s).cap : console_metrics().cap * s;
  const int k = unifont_scale(cap);
  Layout out;
  int last = -1;  // the last item with room of its own
  char32_t prev = 0;
  int cluster_state = 0;
  for (char32_t code : shape::visual(text)) {
    const bool goes_on = prev != 0 && shape::same_cluster(prev, code, cluster_state);
    prev = code;
    Item item = resolve(font, strokes, code, cell);
    // A character no face has, within a cluster (the rest of a joined emoji
    // sequence or a flag, an unknown mark): the cluster's first box, or its
    // glyph, stands for all of it, so that a label of 14 characters takes
    // no more room than 14 boxes.
    if (item.kind == Kind::kBox && goes_on) continue;
    if (item.kind == Kind::kBox) {
      // U+FFFD: the console font's, else Unifont's, else an outline.
      const int g = strokes == nullptr ? find_console_glyph(0xFFFD) : -1;
      if (g >= 0) {
        item = {Kind::kConsole, g, 0xFFFD, cell};
      } else if (unifont_glyph(0xFFFD).width > 0) {
        item = {Kind::kUnifont, 0, 0xFFFD, unifont_glyph(0xFFFD).width};
      }
    }
    const bool mark = item.kind == Kind::kStrokeMark || item.kind == Kind::kUnifontMark;
    if (mark && last < 0) {
      // Nothing to sit on: the mark on its own, over a space.
      out.items.push_back({{Kind::kNone, 0, ' ', 0}, out.px, out.units, -1});
      last = static_cast<int>(out.items.size()) - 1;
      if (strokes != nullptr) {
        out.units += strokes->glyphs[find_stroke_glyph(*strokes, ' ')].advance;
      } else {
        out.px += cell;
      }
    }
    out.items.push_back({item, out.px, out.units, mark ? last : -1});
    if (mark || item.kind == Kind::kNone) continue;
    last = static_cast<int>(out.items.size()) - 1;
    switch (item.kind) {
      case Kind::kStroke:
        out.units += item.width;
        break;
      case Kind::kConsole:
        out.px += cell;
        break;
      case Kind::kUnifont:
        // Font 0 keeps its cells: one for a half-width glyph, two for a
        // full-width one; stroked text takes the glyph's own width.
        out.px += strokes == nullptr ? (item.width > 8 ? 2 : 1) * cell : item.width * k;
        break;
      case Kind::kBox:
        out.px += strokes == nullptr ? cell : 8 * k;
        break;
      default:
        break;
    }
  }
  return out;
}

int layout_width(int font, int size, const Layout& layout) {
  const std::int64_t units =
      stroke_font(font) != nullptr ? stroke_scale(*stroke_font(font), size).px(layout.units) : 0;
  return to_int(layout.px + units);
}

// One Unifont glyph at scale k with its top-left at (x, y), row by row as
// spans.
void unifont_spans(Framebuffer& frame, std::uint8_t colour, const unifont::Glyph& g, int k, int x,
                   int y) {
  for (int row = 0; row < unifont::kRows; ++row) {
    for_each_bit_run(g.rows[row], 16, [&](int start, int end) {
      for (int r = 0; r < k; ++r)
        draw_span(frame, y + row * k + r, x + start * k, x + end * k - 1, colour);
    });
  }
}

// The ink of a stroked glyph in font units: its highest and lowest rows and
// its middle, for a mark to sit on.
struct Extent3 {
  int top, bottom, middle;
};

Extent3 stroke_extent(const fd::StrokeFont& font, int glyph) {
  const fd::StrokeGlyph& g = font.glyphs[glyph];
  Extent3 e{INT_MAX, INT_MIN, g.advance / 2};
  int x0 = INT_MAX, x1 = INT_MIN;
  for (int k = 0; k < g.count; ++k) {
    const fd::StrokeVertex v = font.vertices[g.first + k];
    if (v.x == fd::kPenUp) continue;
    e.top = std::min<int>(e.top, v.y);
    e.bottom = std::max<int>(e.bottom, v.y);
    x0 = std::min<int>(x0, v.x);
    x1 = std::max<int>(x1, v.x);
  }
  if (x0 <= x1) e.middle = (x0 + x1 + 1) / 2;
  if (e.top > e.bottom) e.top = e.bottom = 0;
  return e;
}

// Walks a laid-out text and hands each glyph, placed, to `out`: DrawSink
// paints it, InkSink keeps its outline, so both agree by construction.
template <class Sink>
void walk_layout(Sink& out, int font, int size, int x, int top, const Layout& layout) {
  const fd::StrokeFont* strokes = stroke_font(font);
  const int s = clamp_size(size);
  const int cell = fd::kConsoleCell * s;
  const int cap = strokes != nullptr ? stroke_size(*strokes, s).cap : console_metrics().cap * s;
  // Rows far above or below the frame: nothing of the text shows (no ink
  // lies further than a Unifont glyph at 9x or a mark above a capital).
  if (!out.rows_show(top, cap)) return;
  const int base = strokes != nullptr ? top + cap : top + console_metrics().base * s;
  const int k = unifont_scale(cap);
  const Scale* scale = strokes != nullptr ? &stroke_size(*strokes, s).scale : nullptr;
  const int phases = strokes != nullptr ? stroke_size(*strokes, s).phases : 1;
  const std::int64_t step = strokes != nullptr ? stroke_size(*strokes, s).step : 0;
  out.begin(strokes, s, phases);
  // Left pixel column of an item, and its width in pixels.
  const auto left_of = [&](const Layout::Placed& p) {
    return std::int64_t{x} + p.px + (scale != nullptr ? scale->px(p.units) : 0);
  };
  const auto width_of = [&](const Layout::Placed& p) -> std::int64_t {
    switch (p.item.kind) {
      case Kind::kStroke:
        return scale->px(p.item.width);
      case Kind::kUnifont:
        return strokes == nullptr ? (p.item.width > 8 ? 2 : 1) * cell : p.item.width * k;
      case Kind::kNone:
        return strokes != nullptr
                   ? scale->px(strokes->glyphs[find_stroke_glyph(*strokes, ' ')].advance)
                   : cell;
      default:
        return cell;
    }
  };
  for (const Layout::Placed& p : layout.items) {
    const std::int64_t left = left_of(p);
    // Far off the frame, nothing of it shows: no glyph is wider than 16
    // pixels at Unifont's largest scale of 9, and a mark stands over the
    // glyph before it.
    if (!out.columns_show(left)) continue;
    const int lx = static_cast<int>(left);
    switch (p.item.kind) {
      case Kind::kConsole:
        out.console(p.item.glyph, s, lx, top);
        break;
      case Kind::kStroke: {
        const std::int64_t wholes = p.units / phases;
        const int at = static_cast<int>(p.units % phases);
        out.stroke(*strokes, p.item.glyph, *scale, std::int64_t{x} + p.px + wholes * step, at,
                   base);
        break;
      }
      case Kind::kStrokeMark: {
        // Over the middle of the glyph before it, a little above its top
        // (or below its foot for a mark below); over a bitmap glyph, over
        // its cell.
        const Layout::Placed& on = layout.items[static_cast<std::size_t>(p.prev)];
        const fd::StrokeGlyph& g = strokes->glyphs[p.item.glyph];
        const bool below = stroke_extent(*strokes, p.item.glyph).top >= 0;
        std::int64_t mid_units = 0, foot_units = 0;
        std::int64_t mid_px = 0;
        if (on.item.kind == Kind::kStroke) {
          const Extent3 e = stroke_extent(*strokes, on.item.glyph);
          mid_px = left_of(on) - scale->px(on.units);
          mid_units = on.units + e.middle;
          foot_units = below ? std::max(e.bottom, 0) : std::min(e.top, -strokes->x_height) - 2;
        } else {
          mid_px = left_of(on) + width_of(on) / 2;
          foot_units = below ? 0 : -strokes->cap_height - 2;
        }
        bool down = false;
        Point last{};
        for (int v = 0; v < g.count; ++v) {
          const fd::StrokeVertex vx = strokes->vertices[g.first + v];
          if (vx.x == fd::kPenUp) {
            down = false;
            continue;
          }
          const Point q{to_int(mid_px + scale->px(mid_units + vx.x)),
                        base + scale->px(foot_units + vx.y)};
          if (down) out.line(last, q);
          last = q;
          down = true;
        }
        break;
      }
      case Kind::kUnifont:
      case Kind::kUnifontMark: {
        const unifont::Glyph& g = unifont_glyph(p.item.code);
        std::int64_t gx = left;
        if (p.item.kind == Kind::kUnifontMark) {
          // Unifont draws a mark where the character before it stands.
          const Layout::Placed& on = layout.items[static_cast<std::size_t>(p.prev)];
          gx = left_of(on) + (width_of(on) - std::int64_t{g.width} * k) / 2;
        } else if (strokes == nullptr) {
          gx += ((g.width > 8 ? 2 : 1) * cell - g.width * k) / 2;  // centred in its cells
        }
        out.unifont(g, k, to_int(gx), base - unifont::kBaseRow * k);
        break;
      }
      case Kind::kBox: {
        // No replacement glyph anywhere: an outline the size of a capital.
        const int w = strokes == nullptr ? cell : 8 * k;
        const int x0 = lx + 1, x1 = lx + w - 2, y0 = base - cap, y1 = base - 1;
        out.line({x0, y0}, {x1, y0});
        out.line({x1, y0}, {x1, y1});
        out.line({x1, y1}, {x0, y1});
        out.line({x0, y1}, {x0, y0});
        break;
      }
      case Kind::kNone:
        break;
    }
  }
}

// Paints into a frame through the mask cache, as draw.cpp's loops do.
class DrawSink {
 public:
  DrawSink(Framebuffer& frame, std::uint8_t colour) : frame_(frame), colour_(colour) {}
  // Rows far above or below the frame: nothing of the text shows (no ink
  // lies further than a Unifont glyph at 9x or a mark above a capital).
  bool rows_show(int top, int cap) const {
    return std::int64_t{top} + cap + kReach >= 0 && std::int64_t{top} - kReach < frame_.height();
  }
  // Far off the frame, nothing of it shows: no glyph is wider than 16
  // pixels at Unifont's largest scale of 9, and a mark stands over the
  // glyph before it.
  bool columns_show(std::int64_t left) const {
    return left < std::int64_t{frame_.width()} + kReach && left + kReach >= 0;
  }
  void begin(const fd::StrokeFont* strokes, int s, int phases) {
    lock_ = std::unique_lock(cache_mutex());
    phases_ = phases;
    slots_ = strokes != nullptr
                 ? cache().slots(strokes == &fd::kTriplex ? 1 : 2, s, strokes->total_glyphs, phases)
                 : cache().slots(0, s, fd::kConsoleGlyphCount, 1);
  }
  void console(int glyph, int s, int x, int top) {
    const GlyphMask* mask = find_mask(cache(), slots_, static_cast<std::size_t>(glyph),
                                      [&] { return bitmap_mask(glyph, s); });
    if (mask == nullptr) {
      bitmap_glyph(frame_, colour_, s, x, top, glyph);
    } else if (mask->width > 0) {
      blit(frame_, colour_, *mask, x + mask->left, top + mask->top);
    }
  }
  void stroke(const fd::StrokeFont& font, int glyph, const Scale& scale, std::int64_t origin_px,
              int at, int base) {
    const GlyphMask* mask =
        find_mask(cache(), slots_, static_cast<std::size_t>(glyph) * phases_ + at,
                  [&] { return stroke_mask(font, font.glyphs[glyph], scale, at); });
    if (mask == nullptr) {
      glyph_strokes(frame_, colour_, font, font.glyphs[glyph], scale, static_cast<int>(origin_px),
                    at, base);
    } else if (mask->width > 0) {
      blit(frame_, colour_, *mask, static_cast<int>(origin_px + mask->left), base + mask->top);
    }
  }
  void line(Point a, Point b) { draw_line(frame_, a.x, a.y, b.x, b.y, colour_); }
  void unifont(const unifont::Glyph& g, int k, int x, int y) {
    unifont_spans(frame_, colour_, g, k, x, y);
  }

 private:
  static constexpr std::int64_t kReach = 512;
  static MaskCache& cache() { return mask_cache(); }
  Framebuffer& frame_;
  std::uint8_t colour_;
  std::unique_lock<std::mutex> lock_;
  SlotTable* slots_ = nullptr;
  int phases_ = 1;
};

// Keeps the outlines text_ink gives: strokes as the points draw_line
// joins, bitmap glyphs as runs of set pixels. Unclipped, in saturating
// sums.
class InkSink {
 public:
  explicit InkSink(TextInk& ink) : ink_(ink) {}
  bool rows_show(int top, int cap) const {
    // Far from any frame the sums below could overflow; such a text has
    // no ink any frame shows.
    return std::int64_t{top} > INT_MIN / 2 && std::int64_t{top} + cap < INT_MAX / 2;
  }
  bool columns_show(std::int64_t left) const { return left > INT_MIN / 2 && left < INT_MAX / 2; }
  void begin(const fd::StrokeFont*, int, int) {}
  void console(int glyph, int s, int x, int top) { bitmap_runs(glyph, s, x, top, ink_.runs); }
  void stroke(const fd::StrokeFont& font, int glyph, const Scale& scale, std::int64_t origin_px,
              int at, int base) {
    const fd::StrokeGlyph& g = font.glyphs[glyph];
    std::vector<Point>* line = nullptr;
    for (int k = 0; k < g.count; ++k) {
      const fd::StrokeVertex v = font.vertices[g.first + k];
      if (v.x == fd::kPenUp) {
        line = nullptr;
        continue;
      }
      if (line == nullptr) line = &ink_.strokes.emplace_back();
      line->push_back(
          {to_int(origin_px + scale.px(std::int64_t{at} + v.x)), add(base, scale.px(v.y))});
    }
  }
  void line(Point a, Point b) {
    if (!ink_.strokes.empty() && !ink_.strokes.back().empty() && ink_.strokes.back().back() == a &&
        joining_) {
      ink_.strokes.back().push_back(b);
    } else {
      ink_.strokes.push_back({a, b});
    }
    joining_ = true;
  }
  void unifont(const unifont::Glyph& g, int k, int x, int y) {
    joining_ = false;
    for (int row = 0; row < unifont::kRows; ++row) {
      for_each_bit_run(g.rows[row], 16, [&](int start, int end) {
        ink_.runs.push_back({add(y, row * k), add(x, start * k), add(x, end * k - 1), k});
      });
    }
  }

 private:
  TextInk& ink_;
  bool joining_ = false;
};

void draw_layout(Framebuffer& frame, std::uint8_t colour, int font, int size, int x, int top,
                 const Layout& layout) {
  DrawSink sink(frame, colour);
  walk_layout(sink, font, size, x, top, layout);
}

}  // namespace

int shaped_width(int font, int size, std::string_view text) {
  return layout_width(font, size, lay_out(font, size, text));
}

int draw_shaped(Framebuffer& frame, std::uint8_t colour, int font, int size, int x, int top,
                std::string_view text) {
  const Layout layout = lay_out(font, size, text);
  draw_layout(frame, colour, font, size, x, top, layout);
  return layout_width(font, size, layout);
}

void shaped_ink(int font, int size, int x, int top, std::string_view text, TextInk& ink) {
  InkSink sink(ink);
  walk_layout(sink, font, size, x, top, lay_out(font, size, text));
}

}  // namespace graphics::text_detail
