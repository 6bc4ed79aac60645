// What the tests of the vector files share: the runs they save, a
// rendering read back as palette colours, and how much of it agrees with
// the PNG the program wrote beside it.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"

namespace chart_files {

namespace fs = std::filesystem;

// A rendered picture as palette indices, each pixel the palette colour
// nearest its RGB (alpha ignored: the SVG paints a black background).
inline bool read_nearest(const fs::path& path, graphics::Framebuffer& out, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    why = path.string() + ": cannot open";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    why = path.string() + ": not a readable PNG";
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Whatever the renderer wrote, read as 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const std::uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  pixels.resize(std::size_t{w} * h * 4);
  rows.resize(h);
  for (std::uint32_t y = 0; y < h; ++y) rows[y] = pixels.data() + std::size_t{y} * w * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  out = graphics::Framebuffer(static_cast<int>(w), static_cast<int>(h));
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = rows[y] + std::size_t{x} * 4;
      int best = 0, best_d = 1 << 30;
      for (int k = 0; k < graphics::kColours; ++k) {
        const graphics::Rgb c = graphics::kPalette[k];
        const int dr = p[0] - c.r, dg = p[1] - c.g, db = p[2] - c.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best = k, best_d = d;
      }
      out.row(static_cast<int>(y))[x] = static_cast<std::uint8_t>(best);
    }
  }
  return true;
}

// The share of the rendering's pixels that equal the PNG's pixel under
// them; with ink_only, of those over the PNG's non-background pixels,
// where the drawing is (the black background alone is most of a chart).
inline double agreement(const graphics::Framebuffer& rendered, const graphics::Framebuffer& png,
                        int scale, bool ink_only = false) {
  long same = 0, counted = 0;
  for (int y = 0; y < rendered.height(); ++y) {
    for (int x = 0; x < rendered.width(); ++x) {
      const std::uint8_t want = png.at(x / scale, y / scale);
      if (ink_only && want == 0) continue;
      ++counted;
      same += rendered.at(x, y) == want;
    }
  }
  return counted > 0 ? static_cast<double>(same) / static_cast<double>(counted) : 1.0;
}

inline int shell(const std::string& command) { return std::system(command.c_str()); }

inline std::string quoted(const fs::path& p) { return '\'' + p.string() + '\''; }

struct Run {
  const char* name;
  std::string input;                // the dialogue's answers
  std::vector<std::string> labels;  // as drawn: the title, then the labels
  std::vector<int> values;
};

inline void PrintTo(const Run& r, std::ostream* os) { *os << r.name; }

inline const Run kRuns[] = {
    {"Typical",
     "Fruit\n3\napple 10\npear 20\nplum 30\n",
     {"Fruit", "apple", "pear", "plum"},
     {10, 20, 30}},
    {"SevenEqual",
     "Seven\n7\na 5\nb 5\nc 5\nd 5\ne 5\nf 5\ng 5\n",
     {"Seven", "a", "b", "c", "d", "e", "f", "g"},
     {5, 5, 5, 5, 5, 5, 5}},
    {"ZeroValue",
     "Zero\n3\nnone 0\nsome 10\nmore 30\n",
     {"Zero", "none", "some", "more"},
     {0, 10, 30}},
    // Untitled: the words for readers say no "of".
    {"NoTitle", "\n2\nx 1\ny 3\n", {"", "x", "y"}, {1, 3}},
    {"MarkupInLabel", "<&>\"T'\n2\n<&>\" 3\nx&y 4\n", {"<&>\"T'", "<&>\"", "x&y"}, {3, 4}},
    // The most a screen holds: seven 14-character labels, long values.
    {"SevenLong",
     "Fourteen chars\n7\nSupercalifragi 32767\nWWWWWWWWWWWWWW 5000\nmmmmmmmmmmmmmm 12345\n"
     "abcdefghijklmn 0\nZ\xc3\xbcrich-Gen\xc3\xa8ve 999\nx 1\nseventh-label 20000\n",
     {"Fourteen chars", "Supercalifragi", "WWWWWWWWWWWWWW", "mmmmmmmmmmmmmm", "abcdefghijklmn",
      "Z\xc3\xbcrich-Gen\xc3\xa8ve", "x", "seventh-label"},
     {32767, 5000, 12345, 0, 999, 1, 20000}},
};

}  // namespace chart_files
