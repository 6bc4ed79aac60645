// The PDF writer on its own: the document's text strings, a document of
// several pages, and more distinct characters than one font's 256 codes,
// checked with qpdf and poppler where they are installed.
#include "graphics/formats/pdf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/text/utf8.h"
#include "tests/formats/command_output.h"

namespace graphics {
namespace {

namespace fs = std::filesystem;

using Output = test::CommandOutput;

// Runs a tool of poppler or qpdf on the document, or says it is missing.
class PdfDocument : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/pdf_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) == 0;
  }

  Output run(const std::string& tool, const std::string& doc) {
    const fs::path path = dir_ / "doc.pdf";
    std::ofstream(path, std::ios::binary) << doc;
    return test::command_output(tool + " '" + path.string() + "'");
  }

  fs::path dir_;
};

ChartPage page_of(const Canvas& canvas, std::string title, std::string alt) {
  ChartPage page;
  page.frame = &canvas.frame();
  page.shapes = canvas.display_list();
  page.title = std::move(title);
  page.alt = std::move(alt);
  return page;
}

std::string info_title(const std::string& doc) {
  const std::size_t at = doc.find("/Title ");
  if (at == std::string::npos) return "";
  // The information dictionary holds the title alone: <</Title ...>>.
  return doc.substr(at + 7, doc.find(">>\nendobj", at) - at - 7);
}

// Printable ASCII as a literal string; anything else UTF-16BE behind a
// byte order mark, each malformed sequence U+FFFD.
TEST(PdfText, TitlesAsTextStrings) {
  Canvas canvas(8, 8);
  canvas.set_recording(true);
  const std::pair<std::string, std::string> cases[] = {
      {"Fruit", "(Fruit)"},
      {"", "()"},
      {"a(b)\\c", "(a\\(b\\)\\\\c)"},
      {"Z\xc3\xbcrich", "<FEFF005A00FC0072006900630068>"},
      {"\xf0\x9f\x8d\x8e", "<FEFFD83CDF4E>"},
      {"a\xff", "<FEFF0061FFFD>"},
      {"tab\t", "<FEFF0074006100620009>"},
  };
  for (const auto& [title, written] : cases) {
    const ChartPage page = page_of(canvas, title, "");
    EXPECT_EQ(info_title(pdf_document(std::span(&page, 1))), written) << title;
  }
}

// Two pages in one file: a Figure on each, with its own alternate text.
TEST_F(PdfDocument, PagesEachAFigure) {
  if (!have("qpdf") || !have("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo is not installed";
  Canvas pie(640, 480), bar(640, 480);
  pie.set_recording(true);
  bar.set_recording(true);
  pie.outtextxy(10, 10, "first");
  bar.outtextxy(10, 10, "second");
  const ChartPage pages[] = {page_of(pie, "Both", "Pie chart of Both"),
                             page_of(bar, "Both", "Bar chart of Both")};
  const std::string doc = pdf_document(pages);
  const Output check = run("qpdf --check", doc);
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
  EXPECT_NE(run("pdfinfo", doc).text.find("Pages:           2\n"), std::string::npos);
  EXPECT_EQ(run("pdfinfo -struct", doc).text.rfind("Document\n  Figure", 0), 0u);
  const std::string json = run("qpdf --json", doc).text;
  EXPECT_NE(json.find("\"/Alt\": \"u:Pie chart of Both\""), std::string::npos);
  EXPECT_NE(json.find("\"/Alt\": \"u:Bar chart of Both\""), std::string::npos);
  if (have("pdftotext")) {
    EXPECT_EQ(run("pdftotext -f 2 -l 2", doc).status, 0);
    std::ifstream in(dir_ / "doc.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("second"), std::string::npos) << text;
    EXPECT_EQ(text.find("first"), std::string::npos) << text;
  }
}

// 320 distinct ideographs need two fonts of codes; each is still found.
TEST_F(PdfDocument, MoreCharactersThanOneFontHolds) {
  if (!have("qpdf") || !have("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext is not installed";
  Canvas canvas(640, 480);
  canvas.set_recording(true);
  std::vector<std::string> lines;
  for (int line = 0; line < 16; ++line) {
    std::string text;
    for (int k = 0; k < 20; ++k) text_detail::append_utf8(text, 0x4E00 + line * 20 + k);
    canvas.outtextxy(0, line * 20, text);
    lines.push_back(text);
  }
  const ChartPage page = page_of(canvas, "Ideographs", "");
  const std::string doc = pdf_document(std::span(&page, 1));
  EXPECT_NE(doc.find("/T1 "), std::string::npos) << "a second font";
  const Output check = run("qpdf --check", doc);
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
  run("pdftotext -enc UTF-8", doc);
  std::ifstream in(dir_ / "doc.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace graphics
