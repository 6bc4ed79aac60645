// --format pdf as a user runs it, for the SVG's runs and for text in other
// scripts and directions: qpdf finds nothing to warn about; pdftotext
// and MuPDF give every text of each chart, right-to-left words in their
// logical order; the document's title, tags and alternate text are the chart's;
// and poppler (pdftoppm), MuPDF (mutool draw) and Ghostscript render each
// page like the PNG written beside it, at its own size and at four times
// the size, at least as well as rsvg-convert renders the SVG.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "graphics/framebuffer.h"
#include "tests/formats/command_output.h"
#include "tests/program/chart_files.h"
#include "tests/program/harness.h"

namespace {

namespace fs = std::filesystem;
using chart_files::agreement;
using chart_files::quoted;
using chart_files::read_nearest;
using chart_files::Run;
using chart_files::shell;

using test::command_output;

// pdftotext's text without the direction marks it puts around runs of
// one direction (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F).
std::string without_direction_marks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (i + 2 < text.size() && b(i) == 0xE2 && b(i + 1) == 0x80 &&
        ((b(i + 2) >= 0xAA && b(i + 2) <= 0xAE) || b(i + 2) == 0x8E || b(i + 2) == 0x8F)) {
      i += 2;
      continue;
    }
    if (i + 2 < text.size() && b(i) == 0xE2 && b(i + 1) == 0x81 && b(i + 2) >= 0xA6 &&
        b(i + 2) <= 0xA9) {
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char ch : text + ' ') {
    if (ch == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  return out;
}

const Run kPdfRuns[] = {
    // Every script the fonts draw apart: Greek, Cyrillic, Japanese, Arabic
    // (right to left, joined) and accented Latin.
    {"MixedScripts",
     "\xce\x9a\xce\xb1\xce\xbb\xce\xac \xcf\x86\xcf\x81\xce\xbf\xcf\x8d\xcf\x84\xce\xb1\n4\n"
     "\xd0\x93\xd1\x80\xd1\x83\xd1\x88\xd0\xb0 10\n\xe3\x82\x8a\xe3\x82\x93\xe3\x81\x94 20\n"
     "\xd8\xaa\xd9\x81\xd8\xa7\xd8\xad 30\nBr\xc3\xbbl\xc3\xa9\x65 40\n",
     {"\xce\x9a\xce\xb1\xce\xbb\xce\xac \xcf\x86\xcf\x81\xce\xbf\xcf\x8d\xcf\x84\xce\xb1",
      "\xd0\x93\xd1\x80\xd1\x83\xd1\x88\xd0\xb0", "\xe3\x82\x8a\xe3\x82\x93\xe3\x81\x94",
      "\xd8\xaa\xd9\x81\xd8\xa7\xd8\xad", "Br\xc3\xbbl\xc3\xa9\x65"},
     {10, 20, 30, 40}},
    // Right to left in a left-to-right title, Hebrew, and Arabic with a
    // lam-alef ligature (one glyph for two letters).
    {"RightToLeft",
     "Obst \xd7\xa4\xd7\x99\xd7\xa8\xd7\x95\xd7\xaa 2\n4\n\xd7\xaa\xd7\xa4\xd7\x95\xd7\x97 10\n"
     "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 20\nlatin 30\n\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 5\n",
     {"Obst \xd7\xa4\xd7\x99\xd7\xa8\xd7\x95\xd7\xaa 2", "\xd7\xaa\xd7\xa4\xd7\x95\xd7\x97",
      "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", "latin", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"},
     {10, 20, 30, 5}},
};

std::vector<Run> all_runs() {
  std::vector<Run> runs(std::begin(chart_files::kRuns), std::end(chart_files::kRuns));
  runs.insert(runs.end(), std::begin(kPdfRuns), std::end(kPdfRuns));
  return runs;
}

// The chart's data in words, with the pie's per cents, as the Figure's
// alternate text has them.
std::string alt_text(const Run& run, bool pie) {
  std::int32_t sum = 0;
  for (int v : run.values) sum += v;
  std::string alt = pie ? "Pie chart" : "Bar chart";
  if (!run.labels[0].empty()) alt += " of " + run.labels[0];
  alt += ':';
  for (std::size_t i = 0; i < run.values.size(); ++i) {
    alt +=
        std::string(i > 0 ? ", " : " ") + run.labels[i + 1] + " " + std::to_string(run.values[i]);
    if (pie) {
      alt += " (" +
             std::to_string(charts::pie_percent(static_cast<std::int16_t>(run.values[i]), sum)) +
             "%)";
    }
  }
  return alt;
}

// As qpdf's JSON writes a string.
std::string json_escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

// The renderers, each turning page 1 of a PDF into a PNG at a scale.
struct Renderer {
  const char* name;
  const char* program;
  std::string (*command)(const fs::path& pdf, const fs::path& png, int dpi);
  // How far below rsvg-convert's share of the SVG its share may be at 1x.
  // MuPDF softens the ends of slanted strokes a little more than cairo
  // does: up to 40 pixels of a 640 × 480 chart. At 4x, where every
  // renderer softens every edge, each may be up to 0.05 % below.
  double slack;
};

const Renderer kRenderers[] = {
    {"poppler", "pdftoppm",
     [](const fs::path& pdf, const fs::path& png, int dpi) {
       return "pdftoppm -png -singlefile -r " + std::to_string(dpi) + " " + quoted(pdf) + " " +
              quoted(png.parent_path() / png.stem());
     },
     0},
    {"mupdf", "mutool",
     [](const fs::path& pdf, const fs::path& png, int dpi) {
       return "mutool draw -q -r " + std::to_string(dpi) + " -o " + quoted(png) + " " + quoted(pdf);
     },
     0.0003},
    {"ghostscript", "gs",
     [](const fs::path& pdf, const fs::path& png, int dpi) {
       return "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r" + std::to_string(dpi) +
              " -sOutputFile=" + quoted(png) + " " + quoted(pdf);
     },
     0},
};

class PdfFiles : public testing::TestWithParam<Run> {};

TEST_P(PdfFiles, CheckedSearchableTaggedAndRenderLikeThePngs) {
  for (const char* tool :
       {"qpdf", "pdftotext", "pdfinfo", "pdftoppm", "mutool", "gs", "rsvg-convert"}) {
    if (harness::find_program(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  const chart_files::Run& run = GetParam();
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  const harness::Result r = harness::run(
      {harness::chartmaker(), "--no-window", "--save", dir.string(), "--format", "png,svg,pdf"},
      run.input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"bar.pdf", "bar.png", "bar.svg", "pie.pdf", "pie.png",
                                          "pie.svg"}));

  std::int32_t sum = 0;
  for (int v : run.values) sum += v;
  for (const bool pie : {true, false}) {
    const std::string chart = pie ? "pie" : "bar";
    SCOPED_TRACE(chart);
    const fs::path pdf = dir / (chart + ".pdf");
    const fs::path svg = dir / (chart + ".svg");
    const fs::path png = dir / (chart + ".png");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_LE(fs::file_size(pdf), 60u * 1024);

    const test::CommandOutput check = command_output("qpdf --check " + quoted(pdf));
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;

    // Every text the chart shows: the pie's title, labels, values and per
    // cents; the bar chart's labels and values.
    const std::string text =
        without_direction_marks(command_output("pdftotext -enc UTF-8 " + quoted(pdf) + " -").text);
    std::vector<std::string> want;
    if (pie) want = words(run.labels[0]);
    for (std::size_t i = 0; i < run.values.size(); ++i) {
      want.push_back(run.labels[i + 1]);
      want.push_back(std::to_string(run.values[i]));
      if (pie) {
        want.push_back(
            std::to_string(charts::pie_percent(static_cast<std::int16_t>(run.values[i]), sum)) +
            "%");
      }
    }
    for (const std::string& w : want) {
      EXPECT_NE(text.find(w), std::string::npos) << "\"" << w << "\" not in:\n" << text;
    }
    // MuPDF copies the codes in the order they are set, where poppler
    // sorts them by place: right-to-left words come out typed in both.
    const std::string mupdf_text =
        command_output("mutool draw -q -F txt -o - " + quoted(pdf) + " 2>/dev/null").text;
    for (const std::string& w : want) {
      EXPECT_NE(mupdf_text.find(w), std::string::npos) << "\"" << w << "\" not in mutool's text:\n"
                                                       << mupdf_text;
    }

    // The document is the chart's: its title, tagged, one Figure whose
    // alternate text states the data.
    const std::string info = command_output("pdfinfo " + quoted(pdf)).text;
    EXPECT_NE(info.find("Title:           " + run.labels[0] + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Tagged:          yes"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       640 x 480 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    const std::string tree = command_output("pdfinfo -struct " + quoted(pdf)).text;
    EXPECT_EQ(tree.rfind("Document\n  Figure", 0), 0u) << tree;
    const std::string json = command_output("qpdf --json " + quoted(pdf)).text;
    EXPECT_NE(json.find("\"/Alt\": \"u:" + json_escaped(alt_text(run, pie)) + "\""),
              std::string::npos)
        << alt_text(run, pie);
    EXPECT_NE(json.find("\"/Lang\": \"u:en\""), std::string::npos);

    graphics::Framebuffer want_pixels(1, 1);
    std::string why;
    ASSERT_TRUE(harness::read_palette_png(png, want_pixels, why)) << why;
    for (const int scale : {1, 4}) {
      SCOPED_TRACE("at " + std::to_string(scale) + "x");
      const fs::path svg_png = dir / (chart + "-svg-" + std::to_string(scale) + "x.png");
      ASSERT_EQ(shell("rsvg-convert -z " + std::to_string(scale) + " -o " + quoted(svg_png) + " " +
                      quoted(svg)),
                0);
      graphics::Framebuffer from_svg(1, 1);
      ASSERT_TRUE(read_nearest(svg_png, from_svg, why)) << why;
      const double svg_share = agreement(from_svg, want_pixels, scale);
      for (const Renderer& renderer : kRenderers) {
        SCOPED_TRACE(renderer.name);
        const fs::path out =
            dir / (chart + "-" + renderer.name + "-" + std::to_string(scale) + "x.png");
        ASSERT_EQ(shell(renderer.command(pdf, out, 72 * scale)), 0);
        graphics::Framebuffer got(1, 1);
        ASSERT_TRUE(read_nearest(out, got, why)) << why;
        ASSERT_EQ(got.width(), 640 * scale);
        ASSERT_EQ(got.height(), 480 * scale);
        const double share = agreement(got, want_pixels, scale);
        const double ink = agreement(got, want_pixels, scale, true);
        EXPECT_GE(share, svg_share - (scale == 1 ? renderer.slack : 0.0005))
            << renderer.name << " " << out << " against the SVG's " << svg_share;
        EXPECT_GE(ink, 0.95) << "over the drawing: " << out;
        std::printf(
            "%s %s %dx %s: %.3f %% of pixels agree (%.2f %% of the ink); SVG in rsvg: "
            "%.3f %%; %ju bytes\n",
            run.name, chart.c_str(), scale, renderer.name, 100 * share, 100 * ink, 100 * svg_share,
            static_cast<std::uintmax_t>(fs::file_size(pdf)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, PdfFiles, testing::ValuesIn(all_runs()),
                         [](const auto& info) { return std::string(info.param.name); });

// A pie.pdf that cannot be written (a folder is in its place) is reported,
// and the bar chart is still written; the status says that something failed.
TEST(PdfFiles, AFailedWriteIsReportedAndTheChartsGoOn) {
  harness::TempDir tmp;
  fs::create_directory(tmp.path() / "pie.pdf");
  const harness::Result r = harness::run(
      {harness::chartmaker(), "--no-window", "--save", tmp.path().string(), "--format", "pdf,png"},
      chart_files::kRuns[0].input);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + (tmp.path() / "pie.pdf").string()), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "pie.png"));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "bar.pdf"));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "bar.png"));
}

// -o FILE.pdf holds both charts, the pie on page 1 and the bars on page 2,
// each a Figure of its own, and each page draws as --save's file of it.
TEST(PdfFiles, OneFileHoldsBothChartsAPageEach) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm"}) {
    if (harness::find_program(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  harness::TempDir tmp;
  const fs::path both = tmp.path() / "fruit.pdf";
  const harness::Result r =
      harness::run({harness::chartmaker(), "--no-window", "-o", both.string(), "--save",
                    (tmp.path() / "saved").string(), "--format", "pdf"},
                   chart_files::kRuns[0].input);
  ASSERT_EQ(r.status, 0) << r.err;
  const test::CommandOutput check = command_output("qpdf --check " + quoted(both));
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
  const std::string info = command_output("pdfinfo " + quoted(both)).text;
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Fruit\n"), std::string::npos) << info;
  const std::string tree = command_output("pdfinfo -struct " + quoted(both)).text;
  EXPECT_EQ(tree.rfind("Document\n  Figure", 0), 0u) << tree;
  EXPECT_NE(tree.find("Figure", tree.find("Figure") + 1), std::string::npos) << tree;
  const std::string json = command_output("qpdf --json " + quoted(both)).text;
  EXPECT_LT(json.find("\"/Alt\": \"u:" + alt_text(chart_files::kRuns[0], true) + "\""),
            json.find("\"/Alt\": \"u:" + alt_text(chart_files::kRuns[0], false) + "\""));
  const std::string page1 = command_output("pdftotext -f 1 -l 1 " + quoted(both) + " -").text;
  const std::string page2 = command_output("pdftotext -f 2 -l 2 " + quoted(both) + " -").text;
  EXPECT_NE(page1.find("50%"), std::string::npos) << page1;
  EXPECT_EQ(page2.find("50%"), std::string::npos) << page2;
  EXPECT_NE(page2.find("27"), std::string::npos) << page2;
  for (const int page : {1, 2}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const fs::path saved = tmp.path() / "saved" / (page == 1 ? "pie.pdf" : "bar.pdf");
    const std::string p = std::to_string(page);
    std::string render = "pdftoppm -png -singlefile -r 72 -f ";
    render += p;
    render += " -l ";
    render += p;
    render += ' ';
    render += quoted(both);
    render += ' ';
    render += quoted(tmp.path() / "from-both");
    ASSERT_EQ(shell(render), 0);
    ASSERT_EQ(shell("pdftoppm -png -singlefile -r 72 " + quoted(saved) + " " +
                    quoted(tmp.path() / "from-saved")),
              0);
    EXPECT_EQ(harness::slurp(tmp.path() / "from-both.png"),
              harness::slurp(tmp.path() / "from-saved.png"));
  }
}

// The same bytes every run, whatever the clock, the time zone and the
// locale say.
TEST(PdfFiles, SameBytesEveryRun) {
  std::string first;
  const harness::EnvChanges envs[] = {
      {},
      {"SOURCE_DATE_EPOCH=1", "TZ=Asia/Tokyo", "LC_ALL=C.UTF-8"},
  };
  for (const harness::EnvChanges& env : envs) {
    harness::TempDir tmp;
    const harness::Result r = harness::run(
        {harness::chartmaker(), "--no-window", "--save", tmp.path().string(), "--format", "pdf"},
        chart_files::kRuns[0].input, env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string both =
        harness::slurp(tmp.path() / "pie.pdf") + harness::slurp(tmp.path() / "bar.pdf");
    ASSERT_FALSE(both.empty());
    if (first.empty()) {
      first = both;
    } else {
      EXPECT_TRUE(both == first) << "the files differ between runs";
    }
  }
}

}  // namespace
