// Writing the charts to files as they are drawn: to a folder (--save DIR,
// DIR/pie.png and DIR/bar.png in each chosen format) and to files the user
// named (-o FILE, whose extension picks the format). A paged format holds
// both charts in one file, written once the last chart is drawn; any other
// gets FILE's name with -pie and -bar before the extension. Every file is
// written atomically by its format's row (format.h); a failure is told
// through `tell` and the saving goes on with the next file.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/formats/format.h"  // with the frame and the shapes

namespace saving {

// A file the user named and the format its extension chose.
struct Output {
  std::string path;
  const graphics::SaveFormat* format = nullptr;
};

// The file an Output writes for one chart ("pie", "bar"): for a format of
// one chart a file, the name with "-" and the chart before the extension
// (out/fruit.png: out/fruit-pie.png), else the path itself.
std::string chart_path(const Output& output, std::string_view chart);

struct Targets {
  std::string dir;                                   // empty: no --save
  std::vector<const graphics::SaveFormat*> formats;  // what DIR gets, in the table's order
  std::vector<Output> outputs;                       // -o, in the order given
  graphics::SaveOptions options;
};

class Saver {
 public:
  Saver(Targets targets, std::function<void(const std::string&)> tell);

  // Whether anything is to be written.
  bool active() const { return !targets_.dir.empty() || !targets_.outputs.empty(); }
  // Whether a chosen format is drawn from the shapes, so that the canvas
  // has to record them.
  bool needs_shapes() const;

  // Before anything is asked: whether DIR is a folder or one that can be
  // made (its nearest existing folder writable), and each -o file's folder
  // is there; on failure message says why. Nothing is made: DIR is made
  // when the first chart is written into it, so that a run that ends
  // before (bad input) leaves no empty folder behind.
  bool check(std::string& message) const;

  // One chart as drawn, named by chart ("pie", "bar"); last: no chart
  // follows, so that paged files are written now. page.shapes may be null
  // where no chosen format needs them.
  void save(const graphics::ChartPage& page, std::string_view chart, bool last);

  // At the end of the run: paged files whose last chart never came (the
  // window closed before it) are written with the charts that were drawn.
  void finish();

  // Whether a file could not be written (or its folder made).
  bool failed() const { return failed_; }

 private:
  // A chart kept for the paged files, until the last one is drawn.
  struct Kept {
    graphics::Framebuffer frame;
    graphics::DisplayList shapes;
    bool has_shapes = false;
    graphics::ChartPage page;  // its frame and shapes set when written
  };

  bool make_dir();
  void write(const graphics::SaveFormat& format, std::span<const graphics::ChartPage> pages,
             const std::string& path);
  void write_paged();

  Targets targets_;
  std::function<void(const std::string&)> tell_;
  std::vector<Kept> kept_;  // for the paged files, in the order drawn
  bool paged_written_ = false;
  bool dir_made_ = false;
  bool dir_failed_ = false;  // told once; nothing more is written there
  bool failed_ = false;
};

}  // namespace saving
