// The formats a chart is saved in, as one table: each row knows its name
// (as --format and -o's extension take it), whether it is drawn from the
// shapes or from the pixels, and how to write one file. Adding a format is
// one file with its row and one line in the table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "graphics/displaylist.h"
#include "graphics/framebuffer.h"

namespace graphics {

// One chart as drawn, with what a document says about it.
struct ChartPage {
  const Framebuffer* frame = nullptr;   // the pixels
  const DisplayList* shapes = nullptr;  // what they were drawn from; null unless a
                                        // chosen format needs shapes
  std::string title;                    // the chart's title, as typed
  // The chart's data in words, as the SVG's <desc> has them:
  // "Pie chart of Fruit: apple 10, pear 20, plum 30".
  std::string description;
  // The same with what the chart shows of them, for readers that cannot
  // see it: "Pie chart of Fruit: apple 10 (16%), pear 20 (33%), plum 30 (50%)".
  std::string alt;
};

struct SaveOptions {
  int scale = 1;  // pixel formats: every pixel as a scale × scale block (1-8)
};

class SaveFormat {
 public:
  virtual ~SaveFormat() = default;
  virtual std::string_view name() const = 0;       // "png"
  virtual std::string_view extension() const = 0;  // ".png"
  // Whether the writer draws from ChartPage::shapes (the canvas then
  // records them).
  virtual bool needs_shapes() const = 0;
  // Whether one file holds several charts, a page each (-o FILE.pdf holds
  // both charts); otherwise save is given one page.
  virtual bool paged() const { return false; }
  // Writes the pages to path, so that the file appears complete or not at
  // all (atomic_file.h). On failure returns false and error names the path
  // and the cause.
  virtual bool save(std::span<const ChartPage> pages, const SaveOptions& options,
                    const std::string& path, std::string& error) const = 0;
};

// Every format, in the order the help lists them.
std::span<const SaveFormat* const> save_formats();
// The format of that name ("png") or extension (".png"), or null.
const SaveFormat* find_save_format(std::string_view name_or_extension);

}  // namespace graphics
