// Test helper: reads a palette PNG back with libpng, keeping the indices as
// stored, so a test can compare them with the frame exactly.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace graphics::test {

struct DecodedPng {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;  // row-major, one byte per pixel as stored (depth 8)
};

inline DecodedPng read_png(const std::string& path) {
  DecodedPng out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return DecodedPng{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) != 0) out.palette.assign(plte, plte + count);
  out.pixels.assign(static_cast<std::size_t>(png_get_rowbytes(png, info)) * out.height, 0);
  rows.resize(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    rows[y] = out.pixels.data() + static_cast<std::size_t>(y) * png_get_rowbytes(png, info);
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  out.ok = true;
  return out;
}

}  // namespace graphics::test
