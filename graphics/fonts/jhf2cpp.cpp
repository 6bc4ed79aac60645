// Build-time generator: reads Hershey fonts in the .jhf format and writes
// one StrokeFont table (fontdata.h): the printable ASCII characters of a
// Latin face, the Greek and Cyrillic letters of two more faces, the Latin,
// Greek and Cyrillic letters that are a base letter plus diacritics, and
// the diacritics themselves as combining marks.
//
// usage: jhf2cpp LATIN.jhf GREEK.jhf CYRILLIC.jhf WEIGHT SYMBOL OUT.cpp
//   WEIGHT: 1 draws each diacritic stroke once (a simplex face), 2 twice, a
//   unit apart (the heavier complex and triplex faces).
//
// A .jhf glyph is a record: a 5-column glyph number, a 3-column count of
// coordinate pairs, then the pairs, each coordinate a character minus 'R'.
// The first pair is the left and right bound; " R" lifts the pen. A record
// longer than a line continues on the following lines. Records follow one
// another in ASCII order from the space; the Greek and Cyrillic faces put
// their letters where the Latin ones stand (tables below).
//
// The diacritics are our own strokes, in the faces' units (capitals 21 units
// tall). Which marks a letter carries comes from its canonical
// decomposition (utf8proc); marks above sit over the letter's own top (the
// x-height of a small letter, the cap height of a capital), marks below
// hang from the base line.
#include <utf8proc.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
constexpr int kPenUp = INT8_MIN;

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "jhf2cpp: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

struct Vertex {
  int x, y;
};

struct Glyph {
  int left = 0, right = 0;
  std::vector<Vertex> vertices;  // x == kPenUp lifts the pen; font units
  bool repaired = false;         // bounds moved by repair_bounds
};

// Some glyphs' ink passes their bounds (rowmant.jhf's 'J' has both bounds
// at its left edge, so it would overprint the next letter). Such a bound
// is moved past the ink by the side bearing of the sound side.
void repair_bounds(Glyph& glyph) {
  int lo = INT_MAX, hi = INT_MIN;
  for (const Vertex& v : glyph.vertices) {
    if (v.x == kPenUp) continue;
    lo = std::min(lo, v.x);
    hi = std::max(hi, v.x);
  }
  if (lo > hi) return;  // no ink
  const int left_bearing = lo - glyph.left;
  const int right_bearing = glyph.right - hi;
  if (right_bearing < 0) glyph.right = hi + std::max(left_bearing, 0);
  if (left_bearing < 0) glyph.left = lo - std::max(right_bearing, 0);
  glyph.repaired = left_bearing < 0 || right_bearing < 0;
}

std::vector<Glyph> read_jhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot open (install the Debian package hershey-fonts-data)");
  std::vector<Glyph> glyphs;
  std::string line;
  int line_no = 0;
  while (glyphs.size() < kLastChar - kFirstChar + 1 && std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const int record_line = line_no;
    auto bad = [&](const std::string& why) {
      fail(path, "line " + std::to_string(record_line) + ": " + why);
    };
    if (line.size() < 10) bad("record too short");
    const std::string count_text = line.substr(5, 3);
    char* end = nullptr;
    const long pairs = std::strtol(count_text.c_str(), &end, 10);
    if (end == count_text.c_str() || pairs < 1) bad("bad coordinate count");
    std::string data = line.substr(8);
    while (data.size() < static_cast<std::size_t>(2 * pairs)) {
      if (!std::getline(in, line)) bad("record ends early");
      ++line_no;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      data += line;
    }
    if (data.find_first_not_of(" \t", 2 * pairs) != std::string::npos) bad("record too long");

    Glyph glyph;
    glyph.left = data[0] - 'R';
    glyph.right = data[1] - 'R';
    for (long i = 1; i < pairs; ++i) {
      const char cx = data[2 * i];
      const char cy = data[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        // One mark between strokes; none leading or repeated.
        if (!glyph.vertices.empty() && glyph.vertices.back().x != kPenUp) {
          glyph.vertices.push_back({kPenUp, 0});
        }
        continue;
      }
      glyph.vertices.push_back({cx - 'R', cy - 'R'});
    }
    if (!glyph.vertices.empty() && glyph.vertices.back().x == kPenUp) glyph.vertices.pop_back();
    repair_bounds(glyph);
    if (glyph.right < glyph.left) bad("right bound left of left bound");
    glyphs.push_back(std::move(glyph));
  }
  if (glyphs.size() < kLastChar - kFirstChar + 1) {
    fail(path, "has " + std::to_string(glyphs.size()) + " glyphs; expected " +
                   std::to_string(kLastChar - kFirstChar + 1) + " (ASCII from the space)");
  }
  return glyphs;
}

// The lowest and highest ink of a glyph: its base line and top for 'H'.
struct Extent {
  int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
  bool empty() const { return x0 > x1; }
};

Extent extent(const std::vector<Vertex>& vertices) {
  Extent e;
  for (const Vertex& v : vertices) {
    if (v.x == kPenUp) continue;
    e.x0 = std::min(e.x0, v.x), e.x1 = std::max(e.x1, v.x);
    e.y0 = std::min(e.y0, v.y), e.y1 = std::max(e.y1, v.y);
  }
  return e;
}

// A glyph moved so that its left bound is x 0 and its base line y 0, the
// form the table holds.
Glyph normalised(const Glyph& g, int base) {
  Glyph out;
  out.left = 0;
  out.right = g.right - g.left;
  out.repaired = g.repaired;
  for (const Vertex& v : g.vertices)
    out.vertices.push_back(v.x == kPenUp ? v : Vertex{v.x - g.left, v.y - base});
  return out;
}

// A face's base line: the lowest ink of its 'H' position (H, Eta, Zhe).
int base_of(const std::vector<Glyph>& face, const std::string& path) {
  const Extent e = extent(face['H' - kFirstChar].vertices);
  if (e.empty() || e.y0 == e.y1) fail(path, "'H' has no height");
  return e.y1;
}

// Where the Greek face puts its letters: A..X and a..x in the Greek order.
constexpr char32_t kGreekUpper[] = U"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ";
constexpr char32_t kGreekLower[] = U"αβγδεζηθικλμνξοπρστυφχψω";
// The Cyrillic face follows a phonetic keyboard; each pair is its ASCII
// position and the letter there.
constexpr std::pair<char, char32_t> kCyrillic[] = {
    {'A', U'А'}, {'B', U'Б'}, {'C', U'Э'}, {'D', U'Д'}, {'E', U'Й'}, {'F', U'Ф'}, {'G', U'Г'},
    {'H', U'Ж'}, {'I', U'И'}, {'J', U'Ч'}, {'K', U'К'}, {'L', U'Л'}, {'M', U'М'}, {'N', U'Н'},
    {'O', U'О'}, {'P', U'П'}, {'Q', U'Ш'}, {'R', U'Р'}, {'S', U'С'}, {'T', U'Т'}, {'U', U'Ю'},
    {'V', U'В'}, {'W', U'Щ'}, {'X', U'Х'}, {'Y', U'У'}, {'Z', U'З'}, {'[', U'Е'}, {']', U'Ъ'},
    {'^', U'Я'}, {'_', U'Ь'}, {'`', U'Ц'}, {'$', U'Ы'}, {'a', U'а'}, {'b', U'б'}, {'c', U'э'},
    {'d', U'д'}, {'e', U'й'}, {'f', U'ф'}, {'g', U'г'}, {'h', U'ж'}, {'i', U'и'}, {'j', U'ч'},
    {'k', U'к'}, {'l', U'л'}, {'m', U'м'}, {'n', U'н'}, {'o', U'о'}, {'p', U'п'}, {'q', U'ш'},
    {'r', U'р'}, {'s', U'с'}, {'t', U'т'}, {'u', U'ю'}, {'v', U'в'}, {'w', U'щ'}, {'x', U'х'},
    {'y', U'у'}, {'z', U'з'}, {'{', U'е'}, {'|', U'ъ'}, {'}', U'я'}, {'~', U'ь'}, {'%', U'ц'},
    {'&', U'ы'},
};
// Letters that are drawn as the Latin letter they look like.
constexpr std::pair<char32_t, char> kLookAlike[] = {
    {U'І', 'I'}, {U'і', 'i'}, {U'Ј', 'J'}, {U'ј', 'j'}, {U'Ѕ', 'S'},
    {U'ѕ', 's'}, {U'Ԛ', 'Q'}, {U'ԛ', 'q'}, {U'Ԝ', 'W'}, {U'ԝ', 'w'},
};

// A diacritic: strokes around (0, 0), the middle of its foot for a mark
// above (y up is negative) or of its top for a mark below.
struct Mark {
  char32_t code;
  bool below;
  std::vector<std::vector<Vertex>> strokes;
};

const std::vector<Mark>& marks() {
  static const std::vector<Mark> table = {
      {0x0300, false, {{{2, 0}, {-1, -4}}}},                                         // grave
      {0x0301, false, {{{-1, 0}, {2, -4}}}},                                         // acute
      {0x0302, false, {{{-3, -1}, {0, -4}, {3, -1}}}},                               // circumflex
      {0x0303, false, {{{-4, -2}, {-3, -4}, {-1, -4}, {1, -2}, {3, -2}, {4, -4}}}},  // tilde
      {0x0304, false, {{{-3, -2}, {3, -2}}}},                                        // macron
      {0x0306, false, {{{-3, -4}, {-2, -2}, {0, -1}, {2, -2}, {3, -4}}}},            // breve
      {0x0307, false, {{{0, -2}, {0, -1}, {1, -1}, {1, -2}, {0, -2}}}},              // dot above
      {0x0308,
       false,
       {{{-3, -2}, {-3, -1}, {-2, -1}, {-2, -2}, {-3, -2}},
        {{2, -2}, {2, -1}, {3, -1}, {3, -2}, {2, -2}}}},  // diaeresis
      {0x030A,
       false,
       {{{-1, -4},
         {1, -4},
         {2, -3},
         {2, -1},
         {1, 0},
         {-1, 0},
         {-2, -1},
         {-2, -3},
         {-1, -4}}}},                                                       // ring
      {0x030B, false, {{{-3, 0}, {0, -4}}, {{1, 0}, {4, -4}}}},             // double acute
      {0x030C, false, {{{-3, -4}, {0, -1}, {3, -4}}}},                      // caron
      {0x0323, true, {{{0, 2}, {0, 3}, {1, 3}, {1, 2}, {0, 2}}}},           // dot below
      {0x0326, true, {{{1, 2}, {1, 3}, {0, 5}}}},                           // comma below
      {0x0327, true, {{{0, 0}, {0, 2}, {2, 3}, {2, 4}, {0, 5}, {-2, 5}}}},  // cedilla
      {0x0328, true, {{{0, 0}, {-2, 2}, {-2, 4}, {0, 5}, {2, 5}}}},         // ogonek
  };
  return table;
}

const Mark* find_mark(char32_t code) {
  for (const Mark& m : marks())
    if (m.code == code) return &m;
  return nullptr;
}

class Builder {
 public:
  Builder(int weight) : weight_(weight) {}

  void add(char32_t code, Glyph glyph) { glyphs_.emplace(code, std::move(glyph)); }
  const Glyph* find(char32_t code) const {
    auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : &it->second;
  }
  const std::map<char32_t, Glyph>& glyphs() const { return glyphs_; }

  // Strokes of `mark` with its anchor at (x, y), once or `weight` times.
  void put_mark(std::vector<Vertex>& out, const Mark& mark, int x, int y) const {
    for (int w = 0; w < weight_; ++w) {
      for (const auto& stroke : mark.strokes) {
        if (!out.empty()) out.push_back({kPenUp, 0});
        for (const Vertex& v : stroke) out.push_back({x + v.x + w, y + v.y});
      }
    }
  }

  void put_line(std::vector<Vertex>& out, Vertex a, Vertex b) const {
    for (int w = 0; w < weight_; ++w) {
      if (!out.empty()) out.push_back({kPenUp, 0});
      out.push_back({a.x + w, a.y});
      out.push_back({b.x + w, b.y});
    }
  }

  // The letter base with the marks of a decomposition, or nothing when a
  // mark is not one of ours.
  std::optional<Glyph> compose(char32_t base_code, const std::vector<char32_t>& mark_codes) const {
    const Glyph* base = find(base_code);
    if (base == nullptr) return std::nullopt;
    Glyph g = *base;
    bool above = false;
    for (char32_t m : mark_codes) above |= find_mark(m) != nullptr && !find_mark(m)->below;
    // i and j lose their dot under a mark above.
    if (above && (base_code == 'i' || base_code == 'j' || base_code == U'і' || base_code == U'ј'))
      g.vertices = dotless(g.vertices);
    const Extent e = extent(g.vertices);
    if (e.empty()) return std::nullopt;
    int top = e.y0 - 2;  // foot of the next mark above
    const int mid = (e.x0 + e.x1 + 1) / 2;
    for (char32_t code : mark_codes) {
      const Mark* mark = find_mark(code);
      if (mark == nullptr) return std::nullopt;
      // A caron on a letter with an ascender (ď ľ ť Ľ) is a comma beside
      // its top.
      if (code == 0x030C &&
          (base_code == 'd' || base_code == 'l' || base_code == 't' || base_code == 'L')) {
        // Right of the ascender's top (l, L: of its serif).
        int top_right = e.x0;
        for (const Vertex& v : g.vertices)
          if (v.x != kPenUp && v.y <= e.y0 + 1) top_right = std::max(top_right, v.x);
        const int x = base_code == 'd' ? e.x1 + 3 : base_code == 't' ? mid + 3 : top_right + 3;
        put_line(g.vertices, {x + 1, e.y0}, {x - 1, e.y0 + 5});
        g.right = std::max(g.right, x + 3);
        continue;
      }
      if (mark->below) {
        // An ogonek hangs from the right foot, a cedilla from the middle;
        // on g, with its descender, a cedilla turns into a comma above.
        if (code == 0x0327 && base_code == 'g') {
          put_line(g.vertices, {mid, top - 4}, {mid + 1, top - 1});
          top -= 7;
          continue;
        }
        put_mark(g.vertices, *mark, code == 0x0328 ? e.x1 - 2 : mid, e.y1 > 2 ? e.y1 : 0);
        continue;
      }
      put_mark(g.vertices, *mark, mid, top);
      top -= 6;
    }
    return g;
  }

  // Strokes wholly above the x-height dropped: i without its dot.
  std::vector<Vertex> dotless(const std::vector<Vertex>& vertices) const {
    std::vector<Vertex> out, run;
    auto flush = [&] {
      if (run.empty()) return;
      if (extent(run).y1 >= x_top_ - 1) {
        if (!out.empty()) out.push_back({kPenUp, 0});
        out.insert(out.end(), run.begin(), run.end());
      }
      run.clear();
    };
    for (const Vertex& v : vertices) {
      if (v.x == kPenUp) {
        flush();
      } else {
        run.push_back(v);
      }
    }
    flush();
    return out;
  }

  // Two glyphs side by side (æ, œ, ĳ), the second `gap` units closer.
  Glyph pair(char32_t a, char32_t b, int gap) const {
    Glyph g = *find(a);
    const Glyph& second = *find(b);
    const int dx = g.right - gap;
    if (!g.vertices.empty() && !second.vertices.empty()) g.vertices.push_back({kPenUp, 0});
    for (const Vertex& v : second.vertices)
      g.vertices.push_back(v.x == kPenUp ? v : Vertex{v.x + dx, v.y});
    g.right = dx + second.right;
    return g;
  }

  // A letter with a stroke of our own across it (ø, ł, đ, ħ).
  Glyph struck(char32_t code, Vertex a, Vertex b) const {
    Glyph g = *find(code);
    put_line(g.vertices, a, b);
    return g;
  }

  int x_top_ = 0;  // top of 'x': the x-height, negative

 private:
  int weight_;
  std::map<char32_t, Glyph> glyphs_;
};

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: jhf2cpp LATIN.jhf GREEK.jhf CYRILLIC.jhf WEIGHT SYMBOL OUT.cpp\n");
    return 2;
  }
  const std::string latin_path = argv[1], greek_path = argv[2], cyrillic_path = argv[3];
  const int weight = std::atoi(argv[4]);
  const std::string symbol = argv[5];
  if (weight < 1 || weight > 3) fail(argv[4], "weight must be 1, 2 or 3");
  const std::vector<Glyph> latin = read_jhf(latin_path);
  const std::vector<Glyph> greek = read_jhf(greek_path);
  const std::vector<Glyph> cyrillic = read_jhf(cyrillic_path);

  // The base line and cap height come from 'H': its lowest and highest ink.
  const int base = base_of(latin, latin_path);
  const int cap_height = base - extent(latin['H' - kFirstChar].vertices).y0;

  Builder b(weight);
  for (int c = kFirstChar; c <= kLastChar; ++c) b.add(c, normalised(latin[c - kFirstChar], base));
  b.x_top_ = extent(b.find('x')->vertices).y0;
  const int greek_base = base_of(greek, greek_path);
  for (int i = 0; i < 24; ++i) {
    b.add(kGreekUpper[i], normalised(greek['A' + i - kFirstChar], greek_base));
    b.add(kGreekLower[i], normalised(greek['a' + i - kFirstChar], greek_base));
  }
  b.add(U'µ', *b.find(U'μ'));
  const int cyrillic_base = base_of(cyrillic, cyrillic_path);
  for (const auto& [at, code] : kCyrillic)
    b.add(code, normalised(cyrillic[at - kFirstChar], cyrillic_base));
  for (const auto& [code, like] : kLookAlike) b.add(code, *b.find(like));
  b.add(0xA0, *b.find(' '));  // no-break space
  {
    Glyph dot;  // middle dot: a small square at half the x-height
    dot.right = 6;
    b.put_line(dot.vertices, {2, b.x_top_ / 2}, {3, b.x_top_ / 2});
    b.put_line(dot.vertices, {2, b.x_top_ / 2 + 1}, {3, b.x_top_ / 2 + 1});
    b.add(U'·', dot);
  }

  // Letters no decomposition builds.
  const Extent o = extent(b.find('o')->vertices), oo = extent(b.find('O')->vertices);
  const Extent l = extent(b.find('l')->vertices), ll = extent(b.find('L')->vertices);
  const Extent d = extent(b.find('d')->vertices), dd = extent(b.find('D')->vertices);
  const Extent h = extent(b.find('h')->vertices), hh = extent(b.find('H')->vertices);
  const int xh = b.x_top_;
  b.add(U'ø', b.struck('o', {o.x0 - 1, 1}, {o.x1 + 1, xh - 1}));
  b.add(U'Ø', b.struck('O', {oo.x0 - 1, 1}, {oo.x1 + 1, oo.y0 - 1}));
  const int lx = (l.x0 + l.x1) / 2;
  b.add(U'ł', b.struck('l', {lx - 3, (l.y0 + 2 * xh) / 3 + 4}, {lx + 3, (l.y0 + 2 * xh) / 3 - 2}));
  b.add(U'Ł', b.struck('L', {ll.x0 - 2, ll.y1 / 2 - 7}, {ll.x0 + 5, ll.y0 / 2 - 2}));
  b.add(U'đ', b.struck('d', {d.x1 - 6, (d.y0 + xh) / 2}, {d.x1 + 2, (d.y0 + xh) / 2}));
  const Glyph bar_d = b.struck('D', {dd.x0 - 3, dd.y0 / 2}, {dd.x0 + 5, dd.y0 / 2});
  b.add(U'Đ', bar_d);
  b.add(U'Ð', bar_d);
  b.add(U'ħ', b.struck('h', {h.x0 - 3, (h.y0 + xh) / 2}, {h.x0 + 5, (h.y0 + xh) / 2}));
  b.add(U'Ħ', b.struck('H', {hh.x0 - 2, hh.y0 + 4}, {hh.x1 + 2, hh.y0 + 4}));
  b.add(U'ı', [&] {
    Glyph g = *b.find('i');
    g.vertices = b.dotless(g.vertices);
    return g;
  }());
  b.add(U'æ', b.pair('a', 'e', 3));
  b.add(U'Æ', b.pair('A', 'E', 4));
  b.add(U'œ', b.pair('o', 'e', 3));
  b.add(U'Œ', b.pair('O', 'E', 4));
  b.add(U'ĳ', b.pair('i', 'j', 2));
  b.add(U'Ĳ', b.pair('I', 'J', 2));
  b.add(U'ŉ', b.pair('\'', 'n', 2));
  b.add(U'ŀ', b.pair('l', U'·', 0));
  b.add(U'Ŀ', b.pair('L', U'·', 4));

  {
    // ß, which no face has: a stem rising into an arch, then two bowls
    // down the right, in the faces' proportions.
    Glyph sharp;
    sharp.right = 20;
    const Vertex path[] = {{4, 0},    {4, -15},  {5, -18},  {7, -20},  {9, -21},
                           {11, -21}, {13, -20}, {14, -18}, {14, -16}, {13, -14},
                           {10, -12}, {13, -11}, {15, -9},  {16, -7},  {16, -4},
                           {15, -2},  {13, -1},  {11, 0},   {9, 0}};
    for (int w = 0; w < weight; ++w) {
      if (!sharp.vertices.empty()) sharp.vertices.push_back({kPenUp, 0});
      for (const Vertex& v : path) sharp.vertices.push_back({v.x + w, v.y});
    }
    b.add(U'ß', sharp);
  }

  // Letters that are a base letter plus marks of ours.
  const std::pair<char32_t, char32_t> ranges[] = {
      {0x00C0, 0x024F}, {0x0370, 0x03FF}, {0x0400, 0x04FF}, {0x1E00, 0x1EFF}};
  for (const auto& [lo, hi] : ranges) {
    for (char32_t c = lo; c <= hi; ++c) {
      if (b.find(c) != nullptr) continue;
      utf8proc_int32_t parts[8];
      const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts, 8,
                                                         UTF8PROC_DECOMPOSE, nullptr);
      if (n < 2 || n > 8) continue;
      std::vector<char32_t> mark_codes(parts + 1, parts + n);
      if (std::optional<Glyph> g = b.compose(static_cast<char32_t>(parts[0]), mark_codes))
        b.add(c, *g);
    }
  }

  // The combining marks on their own, drawn over the character before
  // them: x from the mark's middle, y from its foot.
  std::vector<std::pair<char32_t, Glyph>> combining;
  for (const Mark& m : marks()) {
    Glyph g;
    b.put_mark(g.vertices, m, 0, 0);
    combining.emplace_back(m.code, std::move(g));
  }
  for (auto& [code, g] : combining) b.add(code, std::move(g));

  // Table order: ASCII first, indexed directly, then the rest by code point.
  std::vector<std::pair<char32_t, const Glyph*>> order;
  for (int c = kFirstChar; c <= kLastChar; ++c) order.emplace_back(c, b.find(c));
  for (const auto& [code, g] : b.glyphs())
    if (code > kLastChar) order.emplace_back(code, &g);

  int top = 0, bottom = 0;
  std::size_t total = 0;
  for (const auto& [code, gp] : order) {
    const Glyph& g = *gp;
    if (g.vertices.size() > 255) fail(latin_path, "a glyph has more than 255 vertices");
    if (g.right - g.left > 255) fail(latin_path, "a glyph is wider than 255 units");
    total += g.vertices.size();
    for (const Vertex& v : g.vertices) {
      if (v.x == kPenUp) continue;
      if (code >= 0x0300 && code < 0x0370) continue;  // marks move with their base
      top = std::min(top, v.y);
      bottom = std::max(bottom, v.y);
      if (v.x < -127 || v.x > 127 || v.y < -127 || v.y > 127)
        fail(latin_path, "coordinate out of range");
    }
  }
  if (total > 65535) fail(latin_path, "too many vertices");

  std::ofstream out(argv[6]);
  out << "// Generated at build time by jhf2cpp from\n"
      << "//   " << latin_path << "\n//   " << greek_path << "\n//   " << cyrillic_path << "\n"
      << "// (Debian package hershey-fonts-data), with diacritics of the chart maker's\n"
      << "// own. Do not edit.\n"
      << "// Licence of the font data: free for any use, provided that these\n"
      << "// acknowledgements are distributed with it:\n"
      << "//   - The Hershey Fonts were originally created by Dr. A. V. Hershey while\n"
      << "//     working at the U. S. National Bureau of Standards.\n"
      << "//   - The format of the Font data in this distribution was originally\n"
      << "//     created by James Hurt, Cognition, Inc., 900 Technology Park Drive,\n"
      << "//     Billerica, MA 01821 (mit-eddie!ci-dandelion!hurt).\n"
      << "// Vertices: x from the glyph's left bound, y from the base line, y down;\n"
      << "// x == kPenUp lifts the pen. Glyphs: ASCII " << kFirstChar << " to " << kLastChar
      << ", then by code point.\n"
      << "#include \"graphics/fonts/fontdata.h\"\n\n"
      << "namespace graphics::fontdata {\n\n"
      << "namespace {\n\n"
      << "constexpr StrokeVertex kVertices[] = {\n";
  std::vector<std::size_t> first;
  std::size_t at = 0;
  for (const auto& [code, gp] : order) {
    const Glyph& g = *gp;
    first.push_back(at);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    out << "    // " << hex;
    if (code != '\\' && (code < 0x0300 || code >= 0x0370)) out << " " << utf8(code);
    out << (g.repaired ? " (bounds moved to clear its ink)" : "") << "\n    ";
    if (g.vertices.empty()) out << "// (no strokes)";
    for (std::size_t k = 0; k < g.vertices.size(); ++k) {
      const Vertex& v = g.vertices[k];
      if (k > 0) out << (k % 8 == 0 ? ",\n    " : ", ");
      if (v.x == kPenUp) {
        out << "{kPenUp, 0}";
      } else {
        out << "{" << v.x << ", " << v.y << "}";
      }
    }
    out << (g.vertices.empty() ? "\n" : ",\n");
    at += g.vertices.size();
  }
  out << "};\n\nconstexpr StrokeGlyph kGlyphs[] = {\n";
  for (std::size_t i = 0; i < order.size(); ++i) {
    out << "    {" << first[i] << ", " << order[i].second->vertices.size() << ", "
        << order[i].second->right - order[i].second->left << "},\n";
  }
  out << "};\n\nconstexpr CodeIndex kCodes[] = {\n";
  const int direct = kLastChar - kFirstChar + 1;
  for (std::size_t i = direct; i < order.size(); ++i) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(order[i].first));
    out << "    {" << hex << ", " << i << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "const StrokeFont " << symbol << " = {kGlyphs, kVertices, " << kFirstChar << ", " << direct
      << ", " << cap_height << ", " << top << ", " << bottom << ", kCodes, "
      << order.size() - direct << ", " << order.size() << ", " << -b.x_top_ << "};\n\n"
      << "}  // namespace graphics::fontdata\n";
  out.close();
  if (!out) fail(argv[6], "cannot write");
  return 0;
}
