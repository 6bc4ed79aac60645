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
#include "graphics/formats/png.h"
#include "graphics/formats/svg.h"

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
    EXPECT_EQ(f->extension(), "." + std::string(f->name()));
    EXPECT_TRUE(names.insert(f->name()).second) << "two rows of one name";
    EXPECT_TRUE(extensions.insert(f->extension()).second) << "two rows of one extension";
  }
  for (const char* unknown : {"", ".", "PNG", ".PNG", "png ", "jpeg", ".jpg", "pngx"}) {
    EXPECT_EQ(find_save_format(unknown), nullptr) << unknown;
  }
  const struct {
    const char* name;
    bool needs_shapes;
  } known[] = {{"png", false}, {"svg", true}};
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

  for (const SaveFormat* f : {find_save_format("png"), find_save_format("svg")}) {
    ASSERT_NE(f, nullptr);
    SCOPED_TRACE(std::string(f->name()));
    const fs::path path = dir / ("chart" + std::string(f->extension()));
    std::string error;
    ASSERT_TRUE(f->save(std::span(&page, 1), SaveOptions{}, path.string(), error)) << error;
    const fs::path expected = dir / ("expected" + std::string(f->extension()));
    if (f->name() == "png") {
      ASSERT_TRUE(save_png(canvas.frame(), expected.string(), error)) << error;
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
  std::string error;
  const fs::path path = dir / "none.svg";
  EXPECT_FALSE(
      find_save_format("svg")->save(std::span(&page, 1), SaveOptions{}, path.string(), error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace graphics
