// What the terminal screen sends for saved charts, for setting beside
// img2sixel and chafa on the same PNGs:
//
//   termshow sixel FILE...          each palette PNG as a sixel image
//   termshow libsixel FILE...       the same through libsixel, fed the
//                                     palette and the indices (PAL8): the
//                                     library the screen does not use
//   termshow cells COLSxROWS FILE...  each in character cells, fitted to
//                                     COLS × ROWS cells twice as high as wide,
//                                     with its texts as text where the file
//                                     is one of the typical run's charts
//                                     (their shapes are drawn here anew, as
//                                     the screen has them from the canvas)
//
// The bytes go to standard output, the PNGs are read with libpng as the
// other tools read them.
#include <png.h>
#include <sixel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "graphics/canvas.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "graphics/screens/terminal/cellchart.h"
#include "graphics/screens/terminal/image.h"

namespace {

bool read_png(const char* path, graphics::Framebuffer& frame) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&img, path) == 0) return false;
  // Indices as stored: the colour map is the palette, which is ours.
  img.format = PNG_FORMAT_RGB_COLORMAP;
  frame = graphics::Framebuffer(static_cast<int>(img.width), static_cast<int>(img.height));
  unsigned char colours[256 * 3];
  const bool ok = png_image_finish_read(&img, nullptr, frame.row(0),
                                        static_cast<png_int_32>(frame.stride()), colours) != 0;
  png_image_free(&img);
  return ok;
}

int append(char* data, int size, void* out) {
  static_cast<std::string*>(out)->append(data, static_cast<std::size_t>(size));
  return size;
}

std::string through_libsixel(graphics::Framebuffer& frame) {
  std::string out;
  unsigned char palette[graphics::kColours * 3];
  for (int i = 0; i < graphics::kColours; ++i) {
    palette[3 * i] = graphics::kPalette[i].r;
    palette[3 * i + 1] = graphics::kPalette[i].g;
    palette[3 * i + 2] = graphics::kPalette[i].b;
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, append, &out, nullptr)) ||
      SIXEL_FAILED(sixel_dither_new(&dither, graphics::kColours, nullptr))) {
    return "";
  }
  sixel_dither_set_palette(dither, palette);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  // libsixel takes the indices without gaps between the rows.
  std::vector<std::uint8_t> pixels = frame.pixels();
  sixel_encode(pixels.data(), frame.width(), frame.height(), 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  return out;
}

struct Screen {
  graphics::Framebuffer frame;
  graphics::DisplayList list;
};

// The typical run's two screens with the shapes the canvas kept.
std::vector<Screen> typical_screens() {
  char lab[20][charts::kLabelSize] = {"Fruit", "apple", "pear", "plum"};
  std::int16_t value[10] = {0, 10, 20, 30};
  std::int16_t gd = 0, gm = 0;
  std::vector<Screen> out;
  graphics::use_screen(graphics::ScreenKind::kOffscreen);
  graphics::record_shapes(true);
  graphics::on_key_wait([&](const graphics::Framebuffer& f) {
    out.push_back({f, *graphics::active_canvas()->display_list()});
  });
  graphics::initgraph(gd, gm, "*.*");
  charts::slicechart(value, 3, 60, lab);
  charts::usebar(reinterpret_cast<const std::uint16_t*>(value), 3, 30, lab);
  graphics::closegraph();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: termshow sixel|libsixel FILE... | termshow cells COLSxROWS FILE...\n");
    return 2;
  }
  const bool cells = std::strcmp(argv[1], "cells") == 0;
  int first = 2, cols = 0, rows = 0;
  if (cells && (argc < 4 || std::sscanf(argv[2], "%dx%d", &cols, &rows) != 2)) {
    std::fprintf(stderr, "termshow: cells needs COLSxROWS\n");
    return 2;
  }
  if (cells) first = 3;
  const std::vector<Screen> known = cells ? typical_screens() : std::vector<Screen>{};
  for (int k = first; k < argc; ++k) {
    graphics::Framebuffer frame;
    if (!read_png(argv[k], frame)) {
      std::fprintf(stderr, "termshow: cannot read %s\n", argv[k]);
      return 1;
    }
    std::string out;
    if (cells) {
      const graphics::PixelSize size =
          graphics::fit_cells({frame.width(), frame.height()}, cols, rows, 0, 0);
      const graphics::DisplayList* list = nullptr;
      for (const Screen& s : known) {
        if (s.frame.pixels() == frame.pixels()) list = &s.list;
      }
      const graphics::CellGrid grid =
          graphics::cell_grid(frame, list, size.w, size.h / 2, graphics::CellGlyphs::kQuadrants);
      out = graphics::encode_cells(grid, 1, 1, graphics::CellColours::kAnsi16) + "\n";
    } else if (std::strcmp(argv[1], "libsixel") == 0) {
      out = through_libsixel(frame);
    } else {
      out = graphics::sixel(frame);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}
