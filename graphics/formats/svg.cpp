// The SVG writer. Pixels are unit squares of user space; the geometry is
// vector_shapes.h's, shared with the PDF writer: areas the pixels cover,
// 1-unit strokes through pixel centres, 8 × 8 pattern tiles anchored at
// the origin.
//
// Plain text is written by hand: the document is a flat list of paths, and
// the only text that needs care is the chart's own, escaped here.
#include "graphics/formats/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "graphics/formats/atomic_file.h"
#include "graphics/formats/vector_shapes.h"
#include "graphics/text/utf8.h"

namespace graphics {
namespace {

using i64 = std::int64_t;

using vector_shapes::Out;

constexpr Out::Centre c(int v) { return {v}; }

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

std::string pattern_id(const Fill& fill) {
  return 'f' + std::to_string(fill.pattern) + '-' + std::to_string(fill.colour & 15);
}

std::string paint_name(const vector_shapes::Paint& paint) {
  if (paint.pattern == nullptr) return colour_name(paint.colour);
  return "url(#" + pattern_id(*paint.pattern) + ")";
}

// The tile: black where a bit is clear, the colour where it is set, one
// run of set bits a rectangle.
void write_pattern(Out& out, const Fill& fill) {
  out << "<pattern id=\"" << pattern_id(fill)
      << "\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
      << "<rect width=\"8\" height=\"8\" fill=\"#000000\"/><path fill=\""
      << colour_name(fill.colour & 15) << "\" d=\"";
  for (const vector_shapes::TileRun& run : vector_shapes::tile_runs(fill)) {
    out << 'M' << run.x << ' ' << run.y << 'h' << run.w << "v1h" << -run.w << 'z';
  }
  out << "\"/></pattern>\n";
}

class SvgSink : public vector_shapes::Sink {
 public:
  explicit SvgSink(std::string& doc) : doc_(doc), out_(doc) {}

  void box(i64 left, i64 top, i64 right, i64 bottom, const vector_shapes::Paint& paint) override {
    out_ << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << (right - left + 1)
         << "\" height=\"" << (bottom - top + 1) << "\" fill=\"" << paint_name(paint) << "\"/>\n";
  }

  void frame(i64 left, i64 top, i64 right, i64 bottom, std::uint8_t colour) override {
    out_ << "<path fill-rule=\"evenodd\" fill=\"" << colour_name(colour) << "\" d=\"M" << left
         << ' ' << top << 'H' << (right + 1) << 'V' << (bottom + 1) << 'H' << left << "ZM"
         << (left + 1) << ' ' << (top + 1) << 'V' << bottom << 'H' << right << 'V' << (top + 1)
         << "Z\"/>\n";
  }

  void line(Point a, Point b, std::uint8_t colour) override {
    out_ << "<path fill=\"none\" stroke=\"" << colour_name(colour)
         << "\" stroke-linecap=\"square\" d=\"M" << c(a.x) << ' ' << c(a.y) << 'L' << c(b.x) << ' '
         << c(b.y) << "\"/>\n";
  }

  void disc(double cx, double cy, double r, const vector_shapes::Paint& fill,
            std::uint8_t colour) override {
    out_ << "<circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"" << r << "\" fill=\""
         << paint_name(fill) << "\" stroke=\"" << colour_name(colour) << "\"/>\n";
  }

  void sector(const vector_shapes::SectorPath& s) override {
    out_ << "<path fill=\"" << paint_name(s.fill) << "\" stroke=\"" << colour_name(s.colour)
         << "\" d=\"M" << c(s.centre.x) << ' ' << c(s.centre.y) << 'L' << c(s.p0.x) << ' '
         << c(s.p0.y);
    if (s.join0) out_ << 'L' << s.x0 << ' ' << s.y0;
    // Counterclockwise on screen is SVG's negative sweep direction.
    out_ << 'A' << s.r << ' ' << s.r << " 0 " << (s.large ? 1 : 0) << " 0 " << s.x1 << ' ' << s.y1;
    if (s.join1) out_ << 'L' << c(s.p1.x) << ' ' << c(s.p1.y);
    out_ << "Z\"/>\n";
  }

  void text_ink(const std::vector<std::vector<Point>>& strokes, const std::vector<PixelRun>& runs,
                std::uint8_t colour) override {
    const std::string paint = colour_name(colour);
    if (!strokes.empty()) {
      out_ << "<path fill=\"none\" stroke=\"" << paint
           << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"";
      for (const std::vector<Point>& stroke : strokes) {
        if (stroke.size() < 2) continue;
        out_ << 'M' << c(stroke[0].x) << ' ' << c(stroke[0].y);
        for (std::size_t k = 1; k < stroke.size(); ++k) {
          out_ << (k == 1 ? "L" : " ") << c(stroke[k].x) << ' ' << c(stroke[k].y);
        }
      }
      out_ << "\"/>\n";
    }
    if (!runs.empty()) {
      out_ << "<path fill=\"" << paint << "\" d=\"";
      for (const PixelRun& run : runs) {
        const i64 w = i64{run.x1} - run.x0 + 1;
        out_ << 'M' << run.x0 << ' ' << run.top << 'h' << w << 'v' << run.rows << 'h' << -w << 'z';
      }
      out_ << "\"/>\n";
    }
  }

  void text(const TextShape& s) override {
    // Invisible but kept: a reader's search and a screen reader find it
    // over the ink, stretched to the drawn text's box.
    out_ << "<text x=\"" << s.x << "\" y=\"" << (i64{s.top} + s.height) << "\" font-size=\""
         << s.height << "\" textLength=\"" << s.width
         << "\" lengthAdjust=\"spacingAndGlyphs\" font-family=\"monospace\" fill-opacity=\"0\">";
    append_escaped(doc_, s.text);
    out_ << "</text>\n";
  }

 private:
  std::string& doc_;
  Out out_;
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

  const std::vector<Fill> patterns = vector_shapes::tiled_fills(list);
  if (!patterns.empty()) {
    out << "<defs>\n";
    for (const Fill& fill : patterns) write_pattern(out, fill);
    out << "</defs>\n";
  }
  out << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"#000000\"/>\n";
  SvgSink sink(doc);
  vector_shapes::walk(list, sink);
  out << "</svg>\n";
  return doc;
}

bool save_svg(const DisplayList& list, int width, int height, std::string_view title,
              std::string_view desc, const std::string& path, std::string& error) {
  const std::string doc = svg_document(list, width, height, title, desc);
  return write_bytes_atomically(path, doc, error);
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
