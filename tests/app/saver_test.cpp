// The saver: which files a chart goes to, and when a file that holds both
// charts is written, seen through a format that records what it is asked.
#include "app/saver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using graphics::ChartPage;
using graphics::SaveFormat;

// A format that writes nothing and remembers each call.
class Recorder final : public SaveFormat {
 public:
  struct Call {
    std::string path;
    std::vector<std::string> titles;  // one per page
    std::vector<bool> with_shapes;
  };
  Recorder(bool paged, bool shapes, std::string fail_on = "")
      : paged_(paged), shapes_(shapes), fail_on_(std::move(fail_on)) {}
  std::string_view name() const override { return paged_ ? "book" : "sheet"; }
  std::string_view extension() const override { return paged_ ? ".book" : ".sheet"; }
  bool needs_shapes() const override { return shapes_; }
  bool paged() const override { return paged_; }
  bool save(std::span<const ChartPage> pages, const graphics::SaveOptions&, const std::string& path,
            std::string& error) const override {
    Call call{path, {}, {}};
    for (const ChartPage& p : pages) {
      call.titles.push_back(p.title);
      call.with_shapes.push_back(p.shapes != nullptr);
    }
    calls.push_back(call);
    if (path == fail_on_) {
      error = path + ": cannot write";
      return false;
    }
    return true;
  }
  mutable std::vector<Call> calls;

 private:
  bool paged_, shapes_;
  std::string fail_on_;
};

TEST(Saver, ChartPathsBesideTheNamedFile) {
  const Recorder sheet(false, false), book(true, false);
  const struct {
    const SaveFormat* format;
    const char* path;
    const char* chart;
    const char* want;
  } cases[] = {
      {&sheet, "out/fruit.sheet", "pie", "out/fruit-pie.sheet"},
      {&sheet, "fruit.SHEET", "bar", "fruit-bar.SHEET"},
      {&sheet, "v1.2/a.b.sheet", "pie", "v1.2/a.b-pie.sheet"},
      {&sheet, "/abs/x.sheet", "bar", "/abs/x-bar.sheet"},
      {&book, "out/fruit.book", "pie", "out/fruit.book"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saving::chart_path({c.path, c.format}, c.chart), c.want) << c.path;
  }
}

// Two charts as the program draws them: the pie, then the last, the bars.
void draw_both(saving::Saver& saver, bool finish_early = false) {
  graphics::Framebuffer frame(4, 3);
  graphics::DisplayList shapes;
  ChartPage page;
  page.frame = &frame;
  page.shapes = saver.needs_shapes() ? &shapes : nullptr;
  page.title = "pie page";
  saver.save(page, "pie", false);
  if (finish_early) return;
  page.title = "bar page";
  saver.save(page, "bar", true);
}

TEST(Saver, APagedFileIsWrittenOnceWithBothCharts) {
  const Recorder sheet(false, false), book(true, true);
  saving::Targets t;
  t.outputs = {{"o/a.book", &book}, {"o/a.sheet", &sheet}};
  std::vector<std::string> told;
  saving::Saver saver(t, [&](const std::string& line) { told.push_back(line); });
  EXPECT_TRUE(saver.needs_shapes()) << "a chosen format draws from the shapes";
  draw_both(saver);
  ASSERT_EQ(book.calls.size(), 1u);
  EXPECT_EQ(book.calls[0].path, "o/a.book");
  EXPECT_EQ(book.calls[0].titles, (std::vector<std::string>{"pie page", "bar page"}));
  EXPECT_EQ(book.calls[0].with_shapes, (std::vector<bool>{true, true}));
  ASSERT_EQ(sheet.calls.size(), 2u);
  EXPECT_EQ(sheet.calls[0].path, "o/a-pie.sheet");
  EXPECT_EQ(sheet.calls[1].path, "o/a-bar.sheet");
  saver.finish();
  EXPECT_EQ(book.calls.size(), 1u) << "finish writes nothing written already";
  EXPECT_FALSE(saver.failed());
  EXPECT_TRUE(told.empty());
}

// The window closed at the pie: the bars never come, and the paged file
// gets the chart that was drawn rather than nothing.
TEST(Saver, APagedFileWhoseLastChartNeverCameGetsWhatWasDrawn) {
  const Recorder book(true, false);
  saving::Targets t;
  t.outputs = {{"a.book", &book}};
  saving::Saver saver(t, [](const std::string&) {});
  EXPECT_FALSE(saver.needs_shapes());
  draw_both(saver, true);
  EXPECT_TRUE(book.calls.empty());
  saver.finish();
  ASSERT_EQ(book.calls.size(), 1u);
  EXPECT_EQ(book.calls[0].titles, std::vector<std::string>{"pie page"});
  EXPECT_EQ(book.calls[0].with_shapes, std::vector<bool>{false});
}

// A failed file is told and marks the run failed; the others are written.
TEST(Saver, AFailureIsToldAndTheOtherFilesFollow) {
  const Recorder sheet(false, false, "x-pie.sheet");
  saving::Targets t;
  t.outputs = {{"x.sheet", &sheet}};
  std::vector<std::string> told;
  saving::Saver saver(t, [&](const std::string& line) { told.push_back(line); });
  draw_both(saver);
  EXPECT_TRUE(saver.failed());
  EXPECT_EQ(told, std::vector<std::string>{"x-pie.sheet: cannot write"});
  ASSERT_EQ(sheet.calls.size(), 2u);
  EXPECT_EQ(sheet.calls[1].path, "x-bar.sheet");
}

}  // namespace
