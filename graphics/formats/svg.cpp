// The SVG writer. Pixels are unit squares of user space, so shapes that the
// rasterizer fills by pixel rows (rectangles, axis-aligned lines, bitmap
// text, pattern tiles) are written as the areas those pixels cover and
// render exactly at 1x; only the slanted lines, arcs and strokes are
// written as 1-unit strokes through the pixel centres, which a renderer
// softens at their edges. The patterns are 8 × 8 tiles anchored at the
// origin, as the rasterizer anchors them to the frame.
//
// Plain text is written by hand: the document is a flat list of paths, and
// the only text that needs care is the chart's own, escaped here.
#include "graphics/formats/svg.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <set>
#include <utility>

#include "graphics/bit_runs.h"
#include "graphics/formats/atomic_file.h"
#include "graphics/raster/raster.h"
#include "graphics/text/utf8.h"

namespace graphics {
namespace {

using i64 = std::int64_t;

class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  Out& operator<<(std::string_view v) {
    s_ += v;
    return *this;
  }
  Out& operator<<(char c) {
    s_ += c;
    return *this;
  }
  Out& operator<<(i64 v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return *this << std::string_view(buf, r.ptr);
  }
  Out& operator<<(int v) { return *this << i64{v}; }
  // Half a unit past a pixel's corner: its centre.
  struct Centre {
    int v;
  };
  Out& operator<<(Centre c) {
    *this << c.v;
    s_ += ".5";
    return *this;
  }
  // Two decimals are a hundredth of a pixel: finer than any renderer's
  // sub-pixel grid at sizes a chart is shown.
  Out& operator<<(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::round(v * 100) / 100,
                                 std::chars_format::fixed, 2);
    std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    if (text == "-0") text = "0";
    s_ += text;
    return *this;
  }

 private:
  std::string& s_;
};

Out::Centre c(int v) { return {v}; }

constexpr std::string_view kHex = "0123456789abcdef";

std::string colour_name(std::uint8_t index) {
  const Rgb rgb = kPalette[index & 15];
  std::string out = "#";
  for (std::uint8_t v : {rgb.r, rgb.g, rgb.b}) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

// U+FFFD, for what the text cannot carry.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends text as XML character data or attribute value: well-formed UTF-8
// only, no character XML 1.0 forbids, markup characters as references.
void append_escaped(std::string& out, std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      ++i;
      switch (lead) {
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '&':
          out += "&amp;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        default:
          // Controls other than tab and line breaks are not XML characters.
          if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
            out += kReplacement;
          } else {
            out += static_cast<char>(lead);
          }
      }
      continue;
    }
    // Well-formed UTF-8 by the text code's check; U+FFFE and U+FFFF are
    // not XML characters either. A malformed sequence is one replacement.
    const std::size_t start = i;
    char32_t code;
    if (text_detail::decode(text, i, code) && code != 0xFFFE && code != 0xFFFF) {
      out.append(text, start, i - start);
    } else {
      out += kReplacement;
    }
  }
}

// What a fill paints with: a colour, or a pattern tile's id.
bool solid_fill(const Fill& fill, std::uint8_t& colour) {
  const std::uint8_t first = pattern_row(fill.pattern, 0);
  for (int y = 1; y < 8; ++y) {
    if (pattern_row(fill.pattern, y) != first) return false;
  }
  if (first != 0 && first != 0xFF) return false;
  colour = first != 0 ? fill.colour & 15 : 0;
  return true;
}

std::string pattern_id(const Fill& fill) {
  return 'f' + std::to_string(fill.pattern) + '-' + std::to_string(fill.colour & 15);
}

std::string paint_of(const Fill& fill) {
  std::uint8_t colour = 0;
  if (solid_fill(fill, colour)) return colour_name(colour);
  return "url(#" + pattern_id(fill) + ")";
}

// The tile: black where a bit is clear, the colour where it is set, one
// run of set bits a rectangle.
void write_pattern(Out& out, const Fill& fill) {
  out << "<pattern id=\"" << pattern_id(fill)
      << "\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
      << "<rect width=\"8\" height=\"8\" fill=\"#000000\"/><path fill=\""
      << colour_name(fill.colour & 15) << "\" d=\"";
  for (int y = 0; y < 8; ++y) {
    for_each_bit_run(pattern_row(fill.pattern, y), 8, [&](int start, int end) {
      out << 'M' << start << ' ' << y << 'h' << (end - start) << "v1h" << (start - end) << 'z';
    });
  }
  out << "\"/></pattern>\n";
}

// Pixels left..right of rows top..bottom, as the area they cover.
void write_box(Out& out, i64 left, i64 top, i64 right, i64 bottom, std::string_view paint) {
  out << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << (right - left + 1)
      << "\" height=\"" << (bottom - top + 1) << "\" fill=\"" << paint << "\"/>\n";
}

// The outline pixels of a rectangle, as the frame they cover.
void write_frame(Out& out, i64 left, i64 top, i64 right, i64 bottom, std::string_view paint) {
  if (right - left < 2 || bottom - top < 2) {
    write_box(out, left, top, right, bottom, paint);
    return;
  }
  out << "<path fill-rule=\"evenodd\" fill=\"" << paint << "\" d=\"M" << left << ' ' << top << 'H'
      << (right + 1) << 'V' << (bottom + 1) << 'H' << left << "ZM" << (left + 1) << ' ' << (top + 1)
      << 'V' << bottom << 'H' << right << 'V' << (top + 1) << "Z\"/>\n";
}

void write_line(Out& out, Point a, Point b, std::uint8_t colour) {
  const std::string paint = colour_name(colour);
  if (a.x == b.x || a.y == b.y) {
    write_box(out, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
              paint);
    return;
  }
  out << "<path fill=\"none\" stroke=\"" << paint << "\" stroke-linecap=\"square\" d=\"M" << c(a.x)
      << ' ' << c(a.y) << 'L' << c(b.x) << ' ' << c(b.y) << "\"/>\n";
}

void write_bar3d(Out& out, const Bar3dShape& s) {
  const std::string ink = colour_name(s.colour);
  if (i64{s.right} - s.left >= 2 && i64{s.bottom} - s.top >= 2) {
    write_box(out, i64{s.left} + 1, i64{s.top} + 1, i64{s.right} - 1, i64{s.bottom} - 1,
              paint_of(s.fill));
  }
  write_frame(out, s.left, s.top, s.right, s.bottom, ink);
  if (s.depth <= 0) return;
  const auto clamp = [](i64 v) {
    return static_cast<int>(std::clamp<i64>(v, INT32_MIN, INT32_MAX));
  };
  const int back_right = clamp(i64{s.right} + s.depth);
  const int back_top = clamp(i64{s.top} - s.rise);
  const int back_bottom = clamp(i64{s.bottom} - s.rise);
  write_line(out, {back_right, back_top}, {back_right, back_bottom}, s.colour);
  write_line(out, {s.right, s.bottom}, {back_right, back_bottom}, s.colour);
  write_line(out, {back_right, back_top}, {s.right, s.top}, s.colour);
  if (s.top_face) {
    const int back_left = clamp(i64{s.left} + s.depth);
    write_line(out, {s.left, s.top}, {back_left, back_top}, s.colour);
    write_line(out, {back_left, back_top}, {back_right, back_top}, s.colour);
  }
}

// The arc is the true circle through the pixel centres; the radii end at
// the rounded points the rasterizer's outline has, joined to the arc's
// exact ends by segments shorter than a pixel.
void write_sector(Out& out, const SectorShape& s) {
  const std::string ink = colour_name(s.colour);
  if (s.radius == 0) {
    write_box(out, s.centre.x, s.centre.y, s.centre.x, s.centre.y, ink);
    return;
  }
  const double cx = s.centre.x + 0.5, cy = s.centre.y + 0.5, r = s.radius;
  const Point p0 = sector_point(s, false), p1 = sector_point(s, true);
  if (s.sweep == 0) {
    write_line(out, s.centre, p0, s.colour);
    return;
  }
  const std::string fill = paint_of(s.fill);
  if (s.sweep >= 360) {
    out << "<circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"" << r << "\" fill=\"" << fill
        << "\" stroke=\"" << ink << "\"/>\n";
    write_line(out, s.centre, p0, s.colour);
    return;
  }
  constexpr double kPi = std::numbers::pi;
  const double a0 = s.start * kPi / 180, a1 = a0 + s.sweep * kPi / 180;
  const double x0 = cx + r * std::cos(a0), y0 = cy - r * std::sin(a0);
  const double x1 = cx + r * std::cos(a1), y1 = cy - r * std::sin(a1);
  // The joins are left out where the rounded end is the exact one.
  const auto near = [](double x, double y, Point p) {
    return std::abs(x - (p.x + 0.5)) < 0.005 && std::abs(y - (p.y + 0.5)) < 0.005;
  };
  out << "<path fill=\"" << fill << "\" stroke=\"" << ink << "\" d=\"M" << c(s.centre.x) << ' '
      << c(s.centre.y) << 'L' << c(p0.x) << ' ' << c(p0.y);
  if (!near(x0, y0, p0)) out << 'L' << x0 << ' ' << y0;
  // Counterclockwise on screen is SVG's negative sweep direction.
  out << 'A' << r << ' ' << r << " 0 " << (s.sweep > 180 ? 1 : 0) << " 0 " << x1 << ' ' << y1;
  if (!near(x1, y1, p1)) out << 'L' << c(p1.x) << ' ' << c(p1.y);
  out << "Z\"/>\n";
}

void write_text(Out& out, std::string& doc, const TextShape& s, const TextInk& ink) {
  const std::string paint = colour_name(s.colour);
  if (!ink.strokes.empty()) {
    out << "<path fill=\"none\" stroke=\"" << paint
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"";
    for (const std::vector<Point>& stroke : ink.strokes) {
      // A lone vertex draws nothing, as in the rasterizer.
      if (stroke.size() < 2) continue;
      out << 'M' << c(stroke[0].x) << ' ' << c(stroke[0].y);
      for (std::size_t k = 1; k < stroke.size(); ++k) {
        out << (k == 1 ? "L" : " ") << c(stroke[k].x) << ' ' << c(stroke[k].y);
      }
    }
    out << "\"/>\n";
  }
  if (!ink.runs.empty()) {
    // Runs that continue the run above them unchanged grow it instead:
    // a glyph's vertical strokes become one rectangle each.
    std::vector<PixelRun> runs;
    for (const PixelRun& run : ink.runs) {
      auto above = std::find_if(runs.rbegin(), runs.rend(), [&](const PixelRun& r) {
        return r.x0 == run.x0 && r.x1 == run.x1 && i64{r.top} + r.rows == run.top;
      });
      if (above != runs.rend()) {
        above->rows += run.rows;
      } else {
        runs.push_back(run);
      }
    }
    out << "<path fill=\"" << paint << "\" d=\"";
    for (const PixelRun& run : runs) {
      const i64 w = i64{run.x1} - run.x0 + 1;
      out << 'M' << run.x0 << ' ' << run.top << 'h' << w << 'v' << run.rows << 'h' << -w << 'z';
    }
    out << "\"/>\n";
  }
  if (s.text.empty() || s.width <= 0 || s.height <= 0) return;
  // Invisible but kept: a reader's search and a screen reader find it
  // over the ink, stretched to the drawn text's box.
  out << "<text x=\"" << s.x << "\" y=\"" << (i64{s.top} + s.height) << "\" font-size=\""
      << s.height << "\" textLength=\"" << s.width
      << "\" lengthAdjust=\"spacingAndGlyphs\" font-family=\"monospace\" fill-opacity=\"0\">";
  append_escaped(doc, s.text);
  out << "</text>\n";
}

struct FillLess {
  bool operator()(const Fill& a, const Fill& b) const {
    return std::pair(a.pattern, a.colour & 15) < std::pair(b.pattern, b.colour & 15);
  }
};

}  // namespace

std::string svg_document(const DisplayList& list, int width, int height, std::string_view title,
                         std::string_view desc) {
  std::string doc;
  doc.reserve(std::size_t{64} * 1024);
  Out out(doc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "version=\"1.1\" width=\""
      << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\">\n<title>";
  append_escaped(doc, title);
  out << "</title>\n<desc>";
  append_escaped(doc, desc);
  out << "</desc>\n";

  std::set<Fill, FillLess> patterns;
  for (const Shape& shape : list.shapes()) {
    const Fill* fill = nullptr;
    if (const auto* s = std::get_if<BoxShape>(&shape)) fill = &s->fill;
    if (const auto* s = std::get_if<Bar3dShape>(&shape)) fill = &s->fill;
    if (const auto* s = std::get_if<SectorShape>(&shape)) fill = &s->fill;
    std::uint8_t colour = 0;
    if (fill != nullptr && !solid_fill(*fill, colour)) patterns.insert(*fill);
  }
  if (!patterns.empty()) {
    out << "<defs>\n";
    for (const Fill& fill : patterns) write_pattern(out, fill);
    out << "</defs>\n";
  }
  out << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"#000000\"/>\n";

  for (const Shape& shape : list.shapes()) {
    if (const auto* s = std::get_if<LineShape>(&shape)) {
      write_line(out, s->a, s->b, s->colour);
    } else if (const auto* s = std::get_if<FrameShape>(&shape)) {
      write_frame(out, s->left, s->top, s->right, s->bottom, colour_name(s->colour));
    } else if (const auto* s = std::get_if<BoxShape>(&shape)) {
      write_box(out, s->left, s->top, s->right, s->bottom, paint_of(s->fill));
    } else if (const auto* s = std::get_if<Bar3dShape>(&shape)) {
      write_bar3d(out, *s);
    } else if (const auto* s = std::get_if<SectorShape>(&shape)) {
      write_sector(out, *s);
    } else if (const auto* s = std::get_if<TextShape>(&shape)) {
      write_text(out, doc, *s, list.ink(*s));
    }
  }
  out << "</svg>\n";
  return doc;
}

bool save_svg(const DisplayList& list, int width, int height, std::string_view title,
              std::string_view desc, const std::string& path, std::string& error) {
  const std::string doc = svg_document(list, width, height, title, desc);
  return write_file_atomically(
      path,
      [&doc](std::FILE* file, WriteFailure& why) {
        if (std::fwrite(doc.data(), 1, doc.size(), file) == doc.size()) return true;
        why.saved_errno = errno;
        return false;
      },
      error);
}

}  // namespace graphics

namespace graphics {
namespace {

class SvgFormat final : public SaveFormat {
 public:
  std::string_view name() const override { return "svg"; }
  std::string_view extension() const override { return ".svg"; }
  bool needs_shapes() const override { return true; }
  bool save(std::span<const ChartPage> pages, const SaveOptions& /*options*/,
            const std::string& path, std::string& error) const override {
    const ChartPage& page = pages.front();
    if (page.shapes == nullptr) {  // the canvas was not told to record them
      error = path + ": no shapes were recorded for the chart";
      return false;
    }
    return save_svg(*page.shapes, page.frame->width(), page.frame->height(), page.title,
                    page.description, path, error);
  }
};

}  // namespace

const SaveFormat& svg_format() {
  static const SvgFormat format;
  return format;
}

}  // namespace graphics
