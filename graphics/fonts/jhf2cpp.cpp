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
// This file says which letters the table holds and where each comes from;
// jhf/read.h reads the faces, jhf/compose.h holds our diacritics and builds
// letters from the faces' glyphs, jhf/emit.h writes the table. The Greek
// and Cyrillic faces put their letters where the Latin ones stand (tables
// below).
#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/fonts/jhf/compose.h"
#include "graphics/fonts/jhf/emit.h"
#include "graphics/fonts/jhf/glyph.h"
#include "graphics/fonts/jhf/read.h"

namespace {

using jhf::base_of;
using jhf::Builder;
using jhf::extent;
using jhf::Extent;
using jhf::fail;
using jhf::Glyph;
using jhf::kFirstChar;
using jhf::kLastChar;
using jhf::kPenUp;
using jhf::Mark;
using jhf::marks;
using jhf::normalised;
using jhf::read_jhf;
using jhf::Vertex;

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

  jhf::write_table(argv[6], symbol, b.glyphs(), cap_height, b.x_top_,
                   {latin_path, greek_path, cyrillic_path});
  return 0;
}
