// The PDF writer. The page's user space is turned to the screen's (y down,
// one unit a pixel) once, so the geometry is vector_shapes.h's as the SVG
// has it: areas as rectangles, slanted lines and stroked glyphs as strokes
// through pixel centres with square ends, arcs as cubic Béziers of at most
// 90 degrees (which stray under 0.001 px from a circle of 150 px), pattern
// fills as coloured tiling patterns of 8 × 8 whose matrix anchors them at
// the screen's top-left corner, as the rasterizer anchors them. Colours are
// indices into the 16-colour palette (an Indexed colour space), so each is
// the palette's exact RGB.
//
// Three choices make the common renderers draw the PNG's pixels at 1x,
// each measured against the PNG (tests/program/pdf_test.cpp):
// - strokes are 0.999 wide: Ghostscript draws a line thinner than a
//   device pixel one pixel a step, as the rasterizer does, and one of a
//   whole pixel by any part of a pixel, a pixel fatter (the miter limit
//   is the SVG's default, 4);
// - every rectangle is filled on its own (a frame as its four sides):
//   poppler fills a lone one exactly, a path of several with an eighth of
//   a pixel's bleed right of and below each;
// - a tile's cell is an 8 × 8 stencil mask, which every renderer maps to
//   pixels exactly, where rectangles in a cell grew in Ghostscript.
//
// Text: the ink is our glyphs' shapes; over it each text lies again as
// invisible characters (rendering mode 3) of Type 3 fonts whose glyphs
// draw nothing, each code mapped to its Unicode characters (ToUnicode).
// Each character is set where it stands on the screen, as wide as the
// fonts draw it, and right-to-left runs are set in the order they were
// typed (right to left on the page), so that readers which sort by place
// (poppler) and those which keep the codes' order (MuPDF) both copy the
// typed text. Arabic joined forms map back to their letters, a lam-alef
// ligature to two codes, one a half. A code is a character and a width; a font
// holds 256 codes, and a document as many fonts as it needs.
//
// Written by hand: a PDF is a handful of dictionaries around the content
// streams, and the file must come out the same every run.
#include "graphics/formats/pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/formats/atomic_file.h"
#include "graphics/formats/deflate/deflate.h"
#include "graphics/formats/vector_shapes.h"
#include "graphics/raster/raster.h"
#include "graphics/text/shape.h"
#include "graphics/text/text.h"
#include "graphics/text/utf8.h"

namespace graphics {
namespace {

using vector_shapes::i64;
using vector_shapes::Out;
using vector_shapes::Paint;

constexpr Out::Centre c(int v) { return {v}; }

constexpr std::string_view kHex = "0123456789ABCDEF";

void append_hex(std::string& out, unsigned value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// UTF-16BE of a code point, as hex digits.
void append_utf16_hex(std::string& out, char32_t code) {
  if (code >= 0x10000) {
    const char32_t v = code - 0x10000;
    append_hex(out, 0xD800 + (v >> 10), 4);
    append_hex(out, 0xDC00 + (v & 0x3FF), 4);
  } else {
    append_hex(out, code, 4);
  }
}

// A text string (the title, an alternate text): printable ASCII as a
// literal string, anything else as UTF-16BE with its byte order mark.
// What is not well-formed UTF-8 is U+FFFD.
std::string text_string(std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x20 && b < 0x7F;
  });
  std::string out;
  if (plain) {
    out += '(';
    for (char ch : text) {
      if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
      out += ch;
    }
    out += ')';
    return out;
  }
  out += "<FEFF";
  for (std::size_t i = 0; i < text.size();) {
    char32_t code;
    if (!text_detail::decode(text, i, code)) code = 0xFFFD;
    append_utf16_hex(out, code);
  }
  out += '>';
  return out;
}

// What a character on the screen stands for in the text: an Arabic
// joined form its letter (lam-alef ligatures are split before).
std::u32string characters_of(char32_t code) {
  const char32_t letter = shape::presentation_letter(code);
  return {letter != 0 ? letter : code};
}

// A letter of a right-to-left script, or one of its presentation forms.
bool right_to_left(char32_t code) {
  return (code >= 0x0590 && code < 0x0900) || (code >= 0xFB1D && code < 0xFE00) ||
         (code >= 0xFE70 && code < 0xFEFF);
}

// The invisible text's codes: each a run of characters and a width in
// thousandths of the font size, numbered in the order first met.
class Codes {
 public:
  struct Code {
    int font, byte;
  };
  Code code(const std::u32string& chars, int width) {
    auto [it, added] = index_.try_emplace({chars, width}, static_cast<int>(codes_.size()));
    if (added) codes_.push_back({chars, width});
    return {it->second / 256, it->second % 256};
  }
  int fonts() const { return static_cast<int>((codes_.size() + 255) / 256); }
  // Codes font * 256 ... of one font.
  struct Entry {
    std::u32string chars;
    int width;
  };
  std::span<const Entry> of_font(int font) const {
    const std::size_t from = static_cast<std::size_t>(font) * 256;
    return std::span<const Entry>(codes_).subspan(from,
                                                  std::min<std::size_t>(256, codes_.size() - from));
  }

 private:
  std::map<std::pair<std::u32string, int>, int> index_;
  std::vector<Entry> codes_;
};

// The pattern tiles, one per fill and page height (the matrix that
// anchors a tile turns the page's user space to the screen's).
class Tiles {
 public:
  int id(const Fill& fill, int height) {
    const auto key = std::tuple(fill.pattern, fill.colour & 15, height);
    auto [it, added] = index_.try_emplace(key, static_cast<int>(tiles_.size()));
    if (added) tiles_.push_back({fill, height});
    return it->second;
  }
  struct Tile {
    Fill fill;
    int height;
  };
  const std::vector<Tile>& all() const { return tiles_; }

 private:
  std::map<std::tuple<int, int, int>, int> index_;
  std::vector<Tile> tiles_;
};

// One page's content stream, with the drawing state kept so that each
// operator is written only when it changes something.
class PageSink : public vector_shapes::Sink {
 public:
  PageSink(std::string& content, int height, Codes& codes, Tiles& tiles)
      : content_(content), out_(content), height_(height), codes_(codes), tiles_(tiles) {}

  void box(i64 left, i64 top, i64 right, i64 bottom, const Paint& paint) override {
    fill_paint(paint);
    box_area(left, top, right, bottom);
  }

  // Four bars, each a rectangle of its own (see box_area).
  void frame(i64 left, i64 top, i64 right, i64 bottom, std::uint8_t colour) override {
    fill_paint(Paint{nullptr, colour});
    box_area(left, top, right, top);
    box_area(left, bottom, right, bottom);
    box_area(left, top + 1, left, bottom - 1);
    box_area(right, top + 1, right, bottom - 1);
  }

  void line(Point a, Point b, std::uint8_t colour) override {
    stroke_colour(colour);
    out_ << c(a.x) << ' ' << c(a.y) << " m " << c(b.x) << ' ' << c(b.y) << " l S\n";
  }

  void disc(double cx, double cy, double r, const Paint& fill, std::uint8_t colour) override {
    fill_paint(fill);
    stroke_colour(colour);
    out_ << (cx + r) << ' ' << cy << " m\n";
    arc(cx, cy, r, 0, 2 * std::numbers::pi);
    out_ << "h B\n";
  }

  void sector(const vector_shapes::SectorPath& s) override {
    fill_paint(s.fill);
    stroke_colour(s.colour);
    out_ << c(s.centre.x) << ' ' << c(s.centre.y) << " m " << c(s.p0.x) << ' ' << c(s.p0.y)
         << " l\n";
    if (s.join0) out_ << s.x0 << ' ' << s.y0 << " l\n";
    arc(s.cx, s.cy, s.r, s.a0, s.a1);
    if (s.join1) out_ << c(s.p1.x) << ' ' << c(s.p1.y) << " l\n";
    out_ << "b\n";
  }

  void text_ink(const std::vector<std::vector<Point>>& strokes, const std::vector<PixelRun>& runs,
                std::uint8_t colour) override {
    bool any = false;
    for (const std::vector<Point>& stroke : strokes) {
      if (stroke.size() < 2) continue;
      if (!any) {
        stroke_colour(colour);
        any = true;
      }
      out_ << c(stroke[0].x) << ' ' << c(stroke[0].y) << " m";
      for (std::size_t k = 1; k < stroke.size(); ++k) {
        out_ << ' ' << c(stroke[k].x) << ' ' << c(stroke[k].y) << " l";
      }
      out_ << '\n';
    }
    if (any) out_ << "S\n";
    if (!runs.empty()) {
      fill_paint(Paint{nullptr, colour});
      for (const PixelRun& run : runs) {
        box_area(run.x0, run.top, run.x1, i64{run.top} + run.rows - 1);
      }
    }
  }

  void text(const TextShape& s) override { texts_.push_back(&s); }

  // The invisible texts, after the drawing: one text object for all.
  void finish() {
    if (texts_.empty()) return;
    out_ << "BT 3 Tr\n";
    for (const TextShape* s : texts_) write_text(*s);
    out_ << "ET\n";
  }

 private:
  // Pixels left..right of rows top..bottom, filled on their own: poppler
  // fills a lone rectangle exactly, but a path of several with an eighth
  // of a pixel's bleed to the right and below each.
  void box_area(i64 left, i64 top, i64 right, i64 bottom) {
    out_ << left << ' ' << top << ' ' << (right - left + 1) << ' ' << (bottom - top + 1)
         << " re f\n";
  }

  void fill_paint(const Paint& paint) {
    if (paint.pattern != nullptr) {
      const int id = tiles_.id(*paint.pattern, height_);
      if (fill_ == -2 - id) return;
      if (fill_ >= -1) out_ << "/Pattern cs ";
      out_ << "/P" << id << " scn\n";
      fill_ = -2 - id;
      return;
    }
    if (fill_ == paint.colour) return;
    if (fill_ < -1) out_ << "/C cs ";
    out_ << int{paint.colour} << " sc\n";
    fill_ = paint.colour;
  }

  void stroke_colour(std::uint8_t colour) {
    if (stroke_ == colour) return;
    out_ << int{colour} << " SC\n";
    stroke_ = colour;
  }

  // The circle counterclockwise on screen from angle a0 to a1 (a1 > a0),
  // from the current point at a0, in Béziers of at most 90 degrees.
  void arc(double cx, double cy, double r, double a0, double a1) {
    const int n =
        std::max(1, static_cast<int>(std::ceil((a1 - a0) / (std::numbers::pi / 2) - 1e-9)));
    const double step = (a1 - a0) / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    for (int i = 0; i < n; ++i) {
      const double s = a0 + step * i, e = s + step;
      // y grows downward: the point at angle a is (cos a, -sin a), and
      // its direction of travel (-sin a, -cos a).
      const double sx = cx + r * std::cos(s), sy = cy - r * std::sin(s);
      const double ex = cx + r * std::cos(e), ey = cy - r * std::sin(e);
      out_ << (sx - k * std::sin(s)) << ' ' << (sy - k * std::cos(s)) << ' '
           << (ex + k * std::sin(e)) << ' ' << (ey + k * std::cos(e)) << ' ' << ex << ' ' << ey
           << " c\n";
    }
  }

  // The characters as they stand on the screen, each as wide as it is
  // drawn (the box shared out by the characters' own widths), set from
  // the box's left on its base line.
  void write_text(const TextShape& s) {
    std::u32string shown = shape::visual(s.text);
    // Shaping leaves U+FEFF where a ligature took in a second letter; the
    // ligature's code stands for both.
    std::erase(shown, U'\uFEFF');
    std::vector<int> widths;
    widths.reserve(shown.size());
    i64 total = 0;
    std::string one;
    for (char32_t code : shown) {
      int w = 0;
      if (!shape::is_mark(code) && !shape::is_format(code)) {
        one.clear();
        text_detail::append_utf8(one, code);
        w = text_width(s.font, s.size, one);
      }
      widths.push_back(w);
      total += w;
    }
    if (shown.empty()) return;
    // A lam-alef ligature is its two letters, alef in its left half and
    // lam in its right, so that each reader puts them in typed order.
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (shown[k] < 0xFEF5 || shown[k] > 0xFEFC) continue;
      constexpr char32_t kAlef[] = {0x0622, 0x0623, 0x0625, 0x0627};
      const auto at = static_cast<std::ptrdiff_t>(k);
      shown[k] = kAlef[(shown[k] - 0xFEF5) / 2];
      shown.insert(shown.begin() + at + 1, U'\u0644');
      const int half = widths[k] / 2;
      widths.insert(widths.begin() + at + 1, widths[k] - half);
      widths[k] = half;
    }
    if (total <= 0) {
      // Marks or format characters alone (a mark is drawn over a space):
      // they share the box evenly.
      std::fill(widths.begin(), widths.end(), 1);
      total = static_cast<i64>(widths.size());
    }
    const double size = s.height;
    out_ << "1 0 0 -1 " << s.x << ' ' << (i64{s.top} + s.height) << " Tm\n";
    // Thousandths of the size: where each character begins, and where the
    // pen stands after the codes written so far.
    double goal = 0;
    i64 pen = 0;
    int font = -1;
    bool open = false;
    std::vector<std::tuple<Codes::Code, int, i64>> items;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const double width = static_cast<double>(widths[k]) * s.width / static_cast<double>(total);
      const int units = static_cast<int>(std::lround(width * 1000 / size));
      const Codes::Code code = codes_.code(characters_of(shown[k]), units);
      items.emplace_back(code, units, std::lround(goal * 1000 / size));
      goal += width;
    }
    // Right-to-left runs go back into the order they were typed in, each
    // character still where it is drawn, so that extractors which keep
    // the codes' order (MuPDF) and those which sort by place and reorder
    // (poppler) both give the typed text.
    for (std::size_t k = 0; k < shown.size();) {
      if (!right_to_left(shown[k])) {
        ++k;
        continue;
      }
      std::size_t end = k + 1, last = k;
      while (end < shown.size() &&
             (right_to_left(shown[end]) || shown[end] == U' ' || shape::is_mark(shown[end]))) {
        if (right_to_left(shown[end])) last = end;
        ++end;
      }
      std::reverse(items.begin() + static_cast<std::ptrdiff_t>(k),
                   items.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      k = last + 1;
    }
    for (const auto& [code, units, at] : items) {
      if (code.font != font) {
        if (open) out_ << "] TJ\n";
        out_ << "/T" << code.font << ' ' << s.height << " Tf [";
        font = code.font;
        open = true;
      }
      // Rounding drift is taken back once it reaches a hundredth of the size.
      if (std::abs(at - pen) >= 10) {
        out_ << (pen - at);
        pen = at;
      }
      out_ << '<';
      append_hex(content_, static_cast<unsigned>(code.byte), 2);
      out_ << '>';
      pen += units;
    }
    out_ << "] TJ\n";
  }

  std::string& content_;
  Out out_;
  int height_;
  Codes& codes_;
  Tiles& tiles_;
  // The drawing state: a fill colour index, or -2 - n for tile n; the
  // stroke colour (-1 none yet).
  int fill_ = 0;  // the page begins with colour 0 in the palette space
  int stroke_ = -1;
  std::vector<const TextShape*> texts_;
};

// The file as it is put together: objects numbered up front, written in
// any order, and the cross-reference table at the end.
class File {
 public:
  explicit File(int objects) : offsets_(static_cast<std::size_t>(objects) + 1, 0) {
    // A comment of high bytes first tells file transfers that it is binary.
    out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }
  Out out() { return Out(out_); }

  void object(int n, std::string_view body) {
    begin(n);
    out_ += body;
    out_ += "\nendobj\n";
  }

  // A stream, compressed; dict is what its dictionary holds beyond the
  // length and the filter.
  void stream(int n, std::string_view dict, std::string_view data) {
    const std::vector<std::uint8_t> z = deflate_bytes(data);
    begin(n);
    Out(out_) << "<<" << dict << (dict.empty() ? "" : " ") << "/Length "
              << static_cast<i64>(z.size()) << " /Filter /FlateDecode>>\nstream\n";
    out_.append(reinterpret_cast<const char*>(z.data()), z.size());
    out_ += "\nendstream\nendobj\n";
  }

  std::string finish(std::string_view trailer) {
    const i64 xref = static_cast<i64>(out_.size());
    Out o(out_);
    o << "xref\n0 " << static_cast<i64>(offsets_.size()) << "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < offsets_.size(); ++n) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[n]));
      out_ += entry;
    }
    o << "trailer\n<</Size " << static_cast<i64>(offsets_.size()) << ' ' << trailer
      << ">>\nstartxref\n"
      << xref << "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  void begin(int n) {
    offsets_[static_cast<std::size_t>(n)] = out_.size();
    Out(out_) << n << " 0 obj\n";
  }

  std::string out_;
  std::vector<std::size_t> offsets_;
};

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// The ToUnicode map of one font's codes.
std::string unicode_map(std::span<const Codes::Entry> codes) {
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  for (std::size_t from = 0; from < codes.size(); from += 100) {
    const std::size_t n = std::min<std::size_t>(100, codes.size() - from);
    m += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = from; k < from + n; ++k) {
      m += '<';
      append_hex(m, static_cast<unsigned>(k), 2);
      m += "> <";
      for (char32_t ch : codes[k].chars) append_utf16_hex(m, ch);
      m += ">\n";
    }
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

std::string palette_space() {
  std::string s = "[/Indexed /DeviceRGB 15 <";
  for (int i = 0; i < kColours; ++i) {
    for (std::uint8_t v : {kPalette[i].r, kPalette[i].g, kPalette[i].b}) append_hex(s, v, 2);
  }
  s += ">]";
  return s;
}

}  // namespace

std::string pdf_document(std::span<const ChartPage> pages) {
  Codes codes;
  Tiles tiles;
  struct Page {
    int width, height;
    std::string content;
  };
  std::vector<Page> drawn;
  for (const ChartPage& page : pages) {
    Page p{page.frame != nullptr ? page.frame->width() : 640,
           page.frame != nullptr ? page.frame->height() : 480,
           {}};
    Out out(p.content);
    // The whole chart is one Figure of the structure tree; user space
    // becomes the screen's, y down from the top-left corner.
    out << "/Figure <</MCID 0>> BDC\n1 0 0 -1 0 " << p.height << " cm\n/C cs /C CS 4 M\n"
        << "0.999 w 2 J\n0 sc\n0 0 " << p.width << ' ' << p.height << " re f\n";
    PageSink sink(p.content, p.height, codes, tiles);
    if (page.shapes != nullptr) vector_shapes::walk(*page.shapes, sink);
    sink.finish();
    out << "EMC\n";
    drawn.push_back(std::move(p));
  }

  // 1 catalogue, 2 page tree, 3 information, 4 palette, 5 resources,
  // 6 structure tree root, 7 its Document, 8 parent tree, 9 the empty
  // glyph; then three a page (page, content, Figure), one a tile and two
  // a font (the font and its Unicode map).
  const int n_pages = static_cast<int>(drawn.size());
  const int first_page = 10;
  const int first_tile = first_page + 3 * n_pages;
  const int first_font = first_tile + static_cast<int>(tiles.all().size());
  File file(first_font + 2 * codes.fonts() - 1);

  std::string kids, figures, parents;
  for (int i = 0; i < n_pages; ++i) {
    const std::string gap = i > 0 ? " " : "";
    kids += gap + ref(first_page + 3 * i);
    figures += gap + ref(first_page + 3 * i + 2);
    parents += gap + std::to_string(i) + " [" + ref(first_page + 3 * i + 2) + "]";
  }
  file.object(1,
              "<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /StructTreeRoot 6 0 R "
              "/Lang (en) /ViewerPreferences <</DisplayDocTitle true>>>>");
  file.object(2, "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n_pages) + ">>");
  file.object(3, "<</Title " + text_string(pages.empty() ? "" : pages[0].title) + ">>");
  file.object(4, palette_space());
  std::string resources = "<</ColorSpace <</C 4 0 R>>";
  if (!tiles.all().empty()) {
    resources += " /Pattern <<";
    for (std::size_t t = 0; t < tiles.all().size(); ++t) {
      resources += "/P" + std::to_string(t) + ' ' + ref(first_tile + static_cast<int>(t));
    }
    resources += ">>";
  }
  if (codes.fonts() > 0) {
    resources += " /Font <<";
    for (int f = 0; f < codes.fonts(); ++f) {
      resources += "/T" + std::to_string(f) + ' ' + ref(first_font + 2 * f);
    }
    resources += ">>";
  }
  resources += ">>";
  file.object(5, resources);
  file.object(6, "<</Type /StructTreeRoot /K 7 0 R /ParentTree 8 0 R /ParentTreeNextKey " +
                     std::to_string(n_pages) + ">>");
  file.object(7, "<</Type /StructElem /S /Document /P 6 0 R /K [" + figures + "]>>");
  file.object(8, "<</Nums [" + parents + "]>>");
  file.stream(9, "", "0 0 d0\n");

  for (int i = 0; i < n_pages; ++i) {
    const Page& p = drawn[static_cast<std::size_t>(i)];
    const ChartPage& page = pages[static_cast<std::size_t>(i)];
    const int n = first_page + 3 * i;
    const std::string box =
        "[0 0 " + std::to_string(p.width) + ' ' + std::to_string(p.height) + ']';
    file.object(n, "<</Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources 5 0 R /Contents " +
                       ref(n + 1) + " /StructParents " + std::to_string(i) + " /Tabs /S>>");
    file.stream(n + 1, "", p.content);
    const std::string& alt = !page.alt.empty() ? page.alt : page.description;
    file.object(n + 2, "<</Type /StructElem /S /Figure /P 7 0 R /Pg " + ref(n) + " /K 0 /Alt " +
                           text_string(alt) + " /A <</O /Layout /BBox " + box + ">>>>");
  }

  for (std::size_t t = 0; t < tiles.all().size(); ++t) {
    const Tiles::Tile& tile = tiles.all()[t];
    std::string cell = "/C cs 0 sc 0 0 8 8 re f " + std::to_string(tile.fill.colour & 15) + " sc\n";
    cell += "8 0 0 -8 0 8 cm BI /W 8 /H 8 /IM true /BPC 1 /D [1 0] /F /AHx ID\n";
    for (int y = 0; y < 8; ++y) append_hex(cell, pattern_row(tile.fill.pattern, y), 2);
    cell += ">\nEI\n";
    file.stream(first_tile + static_cast<int>(t),
                "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 "
                "/YStep 8 /Matrix [1 0 0 -1 0 " +
                    std::to_string(tile.height) + "] /Resources <</ColorSpace <</C 4 0 R>>>>",
                cell);
  }

  for (int f = 0; f < codes.fonts(); ++f) {
    const std::span<const Codes::Entry> of = codes.of_font(f);
    std::string names, widths;
    for (std::size_t k = 0; k < of.size(); ++k) {
      names += " /g";
      if (k > 0) widths += ' ';
      widths += std::to_string(of[k].width);
    }
    const int n = first_font + 2 * f;
    std::string font =
        "<</Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs <</g 9 0 R>> /Encoding <</Type /Encoding /Differences [0";
    font += names;
    font += "]>> /FirstChar 0 /LastChar ";
    font += std::to_string(of.size() - 1);
    font += " /Widths [";
    font += widths;
    font += "] /ToUnicode ";
    font += ref(n + 1);
    font += ">>";
    file.object(n, font);
    file.stream(n + 1, "", unicode_map(of));
  }
  return file.finish("/Root 1 0 R /Info 3 0 R");
}

namespace {

class PdfFormat final : public SaveFormat {
 public:
  std::string_view name() const override { return "pdf"; }
  std::string_view extension() const override { return ".pdf"; }
  bool needs_shapes() const override { return true; }
  bool paged() const override { return true; }
  bool save(std::span<const ChartPage> pages, const SaveOptions& /*options*/,
            const std::string& path, std::string& error) const override {
    if (pages.empty() || std::any_of(pages.begin(), pages.end(),
                                     [](const ChartPage& p) { return p.shapes == nullptr; })) {
      error = path + ": no shapes were recorded for the chart";
      return false;
    }
    const std::string doc = pdf_document(pages);
    return write_bytes_atomically(path, doc, error);
  }
};

}  // namespace

const SaveFormat& pdf_format() {
  static const PdfFormat format;
  return format;
}

}  // namespace graphics
