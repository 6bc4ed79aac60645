// The table of save formats: each row is found by its name and by its
// extension, and writes what its format's own writer writes.
#include "graphics/formats/format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "graphics/canvas.h"
#include "graphics/formats/pdf.h"
#include "graphics/formats/png.h"
#include "graphics/formats/svg.h"
#include "png_read.h"

namespace fs = std::filesystem;

namespace graphics {
namespace {

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveFormats, EachRowIsFoundByItsNameAndItsExtension) {
  std::set<std::string_view> names, extensions;
  for (const SaveFormat* f : save_formats()) {
    SCOPED_TRACE(std::string(f->name()));
    EXPECT_EQ(find_save_format(f->name()), f);
    EXPECT_EQ(find_save_format(f->extension()), f);
    EXPECT_EQ(f->extension(), '.' + std::string(f->name()));
    EXPECT_TRUE(names.insert(f->name()).second) << "two rows of one name";
    EXPECT_TRUE(extensions.insert(f->extension()).second) << "two rows of one extension";
  }
  for (const char* unknown : {"", ".", "PNG", ".PNG", "png ", "jpeg", ".jpg", "pngx"}) {
    EXPECT_EQ(find_save_format(unknown), nullptr) << unknown;
  }
  const struct {
    const char* name;
    bool needs_shapes;
  } known[] = {{"png", false}, {"svg", true}, {"pdf", true}};
  for (const auto& k : known) {
    const SaveFormat* f = find_save_format(k.name);
    ASSERT_NE(f, nullptr) << k.name;
    EXPECT_EQ(f->needs_shapes(), k.needs_shapes) << k.name;
  }
}

// Each row's file holds the bytes its format's writer gives for the page.
TEST(SaveFormats, RowsWriteWhatTheirWritersWrite) {
  char name[] = "/tmp/format_test.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path dir = name;
  Canvas canvas(64, 48);
  canvas.set_recording(true);
  canvas.setfillstyle(1, 4);
  canvas.bar(3, 5, 40, 30);
  canvas.outtextxy(2, 2, "Fruit");
  ChartPage page;
  page.frame = &canvas.frame();
  page.shapes = canvas.display_list();
  page.title = "Fruit & <more>";
  page.description = "Pie chart of Fruit: apple 10";
  page.alt = "Pie chart of Fruit: apple 10 (100%)";

  for (const SaveFormat* f :
       {find_save_format("png"), find_save_format("svg"), find_save_format("pdf")}) {
    ASSERT_NE(f, nullptr);
    SCOPED_TRACE(std::string(f->name()));
    const fs::path path = dir / ("chart" + std::string(f->extension()));
    std::string error;
    ASSERT_TRUE(f->save(std::span(&page, 1), SaveOptions{}, path.string(), error)) << error;
    const fs::path expected = dir / ("expected" + std::string(f->extension()));
    if (f->name() == "png") {
      ASSERT_TRUE(save_png(canvas.frame(), expected.string(), error)) << error;
    } else if (f->name() == "pdf") {
      std::ofstream(expected, std::ios::binary) << pdf_document(std::span(&page, 1));
    } else {
      ASSERT_TRUE(
          save_svg(*page.shapes, 64, 48, page.title, page.description, expected.string(), error))
          << error;
    }
    EXPECT_EQ(contents(path), contents(expected));
    EXPECT_FALSE(contents(path).empty());
  }

  // A format drawn from the shapes, given none, says so and writes nothing.
  page.shapes = nullptr;
  for (const char* format : {"svg", "pdf"}) {
    std::string error;
    const fs::path path = dir / ("none." + std::string(format));
    EXPECT_FALSE(
        find_save_format(format)->save(std::span(&page, 1), SaveOptions{}, path.string(), error));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path));
  }
  fs::remove_all(dir);
}

// --scale: every pixel of the PNG an N × N block of its index, the same
// palette, decoded by libpng; 1 is the plain PNG, byte for byte.
TEST(SaveFormats, PngAtAWholeScale) {
  char name[] = "/tmp/format_test.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path dir = name;
  // Odd sizes and neighbours that differ: a block shifted by one shows.
  Framebuffer frame(7, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) frame.row(y)[x] = static_cast<std::uint8_t>((x * 5 + y * 3) % 16);
  }
  ChartPage page;
  page.frame = &frame;
  const SaveFormat& png = *find_save_format("png");
  std::string error;
  ASSERT_TRUE(save_png(frame, (dir / "plain.png").string(), error)) << error;
  for (const int scale : {1, 2, 3, 8}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const fs::path path = dir / ("x" + std::to_string(scale) + ".png");
    SaveOptions options;
    options.scale = scale;
    ASSERT_TRUE(png.save(std::span(&page, 1), options, path.string(), error)) << error;
    const test::DecodedPng got = test::read_png(path.string());
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.width, 7u * scale);
    ASSERT_EQ(got.height, 5u * scale);
    EXPECT_EQ(got.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(got.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ((Rgb{got.palette[i].red, got.palette[i].green, got.palette[i].blue}), kPalette[i]);
    }
    int wrong = 0;
    for (std::uint32_t y = 0; y < got.height; ++y) {
      for (std::uint32_t x = 0; x < got.width; ++x) {
        wrong += got.pixels[y * got.width + x] !=
                 frame.at(static_cast<int>(x) / scale, static_cast<int>(y) / scale);
      }
    }
    EXPECT_EQ(wrong, 0);
    if (scale == 1) {
      EXPECT_EQ(contents(path), contents(dir / "plain.png"));
    }
  }
  // The vector format is the same at any scale.
  Canvas canvas(16, 16);
  canvas.set_recording(true);
  canvas.bar(1, 1, 8, 8);
  page.frame = &canvas.frame();
  page.shapes = canvas.display_list();
  const SaveFormat& svg = *find_save_format("svg");
  SaveOptions big;
  big.scale = 4;
  ASSERT_TRUE(svg.save(std::span(&page, 1), SaveOptions{}, (dir / "1.svg").string(), error));
  ASSERT_TRUE(svg.save(std::span(&page, 1), big, (dir / "4.svg").string(), error));
  EXPECT_EQ(contents(dir / "1.svg"), contents(dir / "4.svg"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace graphics
