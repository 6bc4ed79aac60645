// Times the drawing work of a run against the cheapest thing that touches
// the whole frame: one memset of 640 × 480 bytes (the floor). Every figure
// is printed at the end as a ratio to that floor, beside its target, so the
// numbers stay comparable across machines. Medians of interleaved
// repetitions; pass Google Benchmark flags to override.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "charts/charts.h"
#include "graphics/canvas.h"
#include "graphics/formats/deflate/deflate.h"
#include "graphics/formats/png.h"
#include "graphics/formats/svg.h"
#include "graphics/graphics.h"
#include "graphics/screens/window/paint.h"
#include "graphics/text/text.h"

namespace {

using graphics::Canvas;
using graphics::Framebuffer;

// Chart data as the dialogue leaves it: slot 0 title / unused value.
struct ChartData {
  char labels[20][charts::kLabelSize] = {};
  std::int16_t values[10] = {};
  std::int16_t count = 0;
  std::int32_t total = 0;
  std::int16_t max = 0;
};

ChartData typical_run() {
  ChartData d;
  std::strcpy(d.labels[0], "Fruit");
  const char* names[] = {"apple", "pear", "plum"};
  const std::int16_t vals[] = {10, 20, 30};
  for (int i = 1; i <= 3; ++i) {
    std::strcpy(d.labels[i], names[i - 1]);
    d.values[i] = vals[i - 1];
  }
  d.count = 3;
  d.total = 60;
  d.max = 30;
  return d;
}

// Seven items with 14-character labels and four-digit values: the largest
// screens the dialogue can produce.
ChartData seven_items() {
  ChartData d;
  std::strcpy(d.labels[0], "Harvest totals");
  const std::int16_t vals[] = {1200, 3400, 5600, 7800, 9100, 2300, 4500};
  for (int i = 1; i <= 7; ++i) {
    std::snprintf(d.labels[i], charts::kLabelSize, "Orchard row %02d", i);
    d.values[i] = vals[i - 1];
    d.total += vals[i - 1];
    if (vals[i - 1] > d.max) d.max = vals[i - 1];
  }
  d.count = 7;
  return d;
}

const ChartData kTypical = typical_run();
const ChartData kSeven = seven_items();

// The canvas the charts draw on: the off-screen one that initgraph opens.
Canvas& chart_canvas() {
  static Canvas* canvas = [] {
    graphics::use_screen(graphics::ScreenKind::kOffscreen);
    std::int16_t gd = 0, gm = 0;
    graphics::initgraph(gd, gm, "*.*");
    return graphics::active_canvas();
  }();
  return *canvas;
}

// The state initgraph leaves, without clearing: the pie chart's pixel work
// does not depend on what the frame held before.
void reset_to_defaults() {
  graphics::setcolor(15);
  graphics::setfillstyle(1, 15);
  graphics::settextstyle(0, 0, 1);
  graphics::settextjustify(0, 2);
  graphics::moveto(0, 0);
}

// The state the pie chart hands to the bar chart.
void reset_to_pie_end() {
  graphics::setcolor(14);
  graphics::settextjustify(1, 2);
  graphics::settextstyle(1, 0, 5);
}

void draw_pie(const ChartData& d) {
  reset_to_defaults();
  charts::slicechart(d.values, d.count, d.total, d.labels);
}

void draw_bar(const ChartData& d) {
  reset_to_pie_end();
  charts::usebar(reinterpret_cast<const std::uint16_t*>(d.values), d.count, d.max, d.labels);
}

// The frame's bytes from its first pixel to its last.
std::size_t frame_bytes(const Framebuffer& frame) {
  return static_cast<std::size_t>(frame.stride()) * static_cast<std::size_t>(frame.height()) - 1;
}

void BM_Floor(benchmark::State& state) {
  Framebuffer& frame = chart_canvas().frame();
  const std::size_t size = frame_bytes(frame);
  for (auto _ : state) {
    std::memset(frame.row(0), 0, size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Floor);

// Times work against the floor in the same loop, a memset of the frame
// before each pass: on a shared machine the load moves a floor timed on its
// own and the work at different moments, so the targets are checked on the
// ratio of the two timed together, counters["floors"].
template <class Work>
void paired(benchmark::State& state, Framebuffer& frame, Work work) {
  using Clock = std::chrono::steady_clock;
  Clock::duration floor{}, spent{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memset(frame.row(0), 0, frame_bytes(frame));
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    work();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    floor += t1 - t0;
    spent += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["floors"] =
      floor.count() > 0 ? static_cast<double>(spent.count()) / static_cast<double>(floor.count())
                        : 0.0;
}

void BM_PieTypical(benchmark::State& state) {
  chart_canvas();
  for (auto _ : state) {
    draw_pie(kTypical);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PieTypical);

void BM_PieSeven(benchmark::State& state) {
  chart_canvas();
  for (auto _ : state) {
    draw_pie(kSeven);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PieSeven);

void BM_BarTypical(benchmark::State& state) {
  chart_canvas();
  for (auto _ : state) {
    draw_bar(kTypical);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BarTypical);

void BM_BarSeven(benchmark::State& state) {
  chart_canvas();
  for (auto _ : state) {
    draw_bar(kSeven);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BarSeven);

void BM_BothChartsSeven(benchmark::State& state) {
  paired(state, chart_canvas().frame(), [] {
    draw_pie(kSeven);
    draw_bar(kSeven);
  });
}
BENCHMARK(BM_BothChartsSeven)->UseManualTime();

// The same from an empty glyph cache, as a run of the program draws them:
// every glyph's mask is made on its first use.
void BM_BothChartsSevenCold(benchmark::State& state) {
  chart_canvas();
  for (auto _ : state) {
    graphics::set_glyph_cache(false);
    graphics::set_glyph_cache(true);
    draw_pie(kSeven);
    draw_bar(kSeven);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BothChartsSevenCold);

// Primitives at the size the charts use them, on a canvas of their own.
void BM_PieSliceDisc(benchmark::State& state) {
  Canvas canvas;
  canvas.setfillstyle(1, 2);
  paired(state, canvas.frame(), [&] { canvas.pieslice(319, 239, 0, 360, 150); });
}
BENCHMARK(BM_PieSliceDisc)->UseManualTime();

void BM_Bar3d(benchmark::State& state) {
  Canvas canvas;
  canvas.setcolor(14);
  canvas.setfillstyle(static_cast<int>(state.range(0)), 4);
  for (auto _ : state) {
    canvas.bar3d(70, 50, 120, 450, 10, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Bar3d)->Arg(1)->Arg(7);

// 40 characters in one font at its chart size, split into as few equal
// lines as fit the frame's width so that nothing is clipped away.
void BM_Text(benchmark::State& state) {
  constexpr std::string_view kText = "Fruit sales 1984: apple, pear & plum 50%";
  static_assert(kText.size() == 40);
  const int font = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  Canvas canvas;
  canvas.settextstyle(font, 0, size);
  std::size_t pieces = 1;
  while (pieces < kText.size() &&
         graphics::text_width(font, size, kText.substr(0, (kText.size() + pieces - 1) / pieces)) >
             canvas.getmaxx())
    ++pieces;
  const std::size_t per = (kText.size() + pieces - 1) / pieces;
  const int step = graphics::text_height(font, size) + 2;
  for (auto _ : state) {
    for (std::size_t p = 0; p * per < kText.size(); ++p)
      canvas.outtextxy(0, static_cast<int>(p) * step, kText.substr(p * per, per));
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = static_cast<double>(pieces);
}
BENCHMARK(BM_Text)->Args({0, 1})->Args({1, 5})->Args({2, 8})->Args({2, 5});

// PNG and SVG: the pie and bar screens of the typical run, as frames and
// as the shapes drawn, recorded only here.
struct Frames {
  Framebuffer pie, bar;
  graphics::DisplayList pie_shapes, bar_shapes;
};

const Frames& typical_frames() {
  static const Frames frames = [] {
    Canvas& canvas = chart_canvas();
    canvas.set_recording(true);
    canvas.clearviewport();
    draw_pie(kTypical);
    Framebuffer pie = canvas.frame();
    graphics::DisplayList pie_shapes = *canvas.display_list();
    draw_bar(kTypical);
    Frames f{pie, canvas.frame(), pie_shapes, *canvas.display_list()};
    canvas.set_recording(false);
    return f;
  }();
  return frames;
}

std::string scratch_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/chartbench.XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

long file_size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// What a plain libpng writer does: 8-bit palette indices, every setting at
// libpng's default (zlib level 6).
bool write_default_png(const Framebuffer& frame, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, frame.width(), frame.height(), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[graphics::kColours];
  for (int i = 0; i < graphics::kColours; ++i)
    palette[i] = {graphics::kPalette[i].r, graphics::kPalette[i].g, graphics::kPalette[i].b};
  png_set_PLTE(png, info, palette, graphics::kColours);
  png_write_info(png, info);
  for (int y = 0; y < frame.height(); ++y) png_write_row(png, frame.row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

void BM_PngDefaultOne(benchmark::State& state) {
  const Frames& frames = typical_frames();
  const std::string path = scratch_dir() + "/default-pie.png";
  for (auto _ : state) {
    if (!write_default_png(frames.pie, path)) state.SkipWithError("write failed");
  }
  write_default_png(frames.bar, scratch_dir() + "/default-bar.png");
  state.counters["pie_bytes"] = static_cast<double>(file_size(path));
  state.counters["bar_bytes"] = static_cast<double>(file_size(scratch_dir() + "/default-bar.png"));
}
BENCHMARK(BM_PngDefaultOne);

void BM_PngSaveBoth(benchmark::State& state) {
  const Frames& frames = typical_frames();
  const std::string pie = scratch_dir() + "/pie.png";
  const std::string bar = scratch_dir() + "/bar.png";
  std::string error;
  for (auto _ : state) {
    if (!graphics::save_png(frames.pie, pie, error) || !graphics::save_png(frames.bar, bar, error))
      state.SkipWithError(error.c_str());
  }
  state.counters["pie_bytes"] = static_cast<double>(file_size(pie));
  state.counters["bar_bytes"] = static_cast<double>(file_size(bar));
}
BENCHMARK(BM_PngSaveBoth);

// The encoder alone on both screens (no chunks, no file), to see the
// matcher's and the coder's time apart from the file I/O.
void BM_DeflateBoth(benchmark::State& state) {
  const Frames& frames = typical_frames();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = graphics::deflate_scanlines(frames.pie).size() +
            graphics::deflate_scanlines(frames.bar).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeflateBoth);

// The same two screens written as SVG files, as --format svg writes them.
void BM_SvgSaveBoth(benchmark::State& state) {
  const Frames& frames = typical_frames();
  const std::string pie = scratch_dir() + "/pie.svg";
  const std::string bar = scratch_dir() + "/bar.svg";
  std::string error;
  for (auto _ : state) {
    if (!graphics::save_svg(frames.pie_shapes, 640, 480, "Fruit", "Pie chart", pie, error) ||
        !graphics::save_svg(frames.bar_shapes, 640, 480, "Fruit", "Bar chart", bar, error))
      state.SkipWithError(error.c_str());
  }
  state.counters["pie_bytes"] = static_cast<double>(file_size(pie));
  state.counters["bar_bytes"] = static_cast<double>(file_size(bar));
}
BENCHMARK(BM_SvgSaveBoth);

// Drawing both screens while keeping their shapes, as a run with --format
// svg does, beside BM_BothChartsSeven (nothing kept).
void BM_BothChartsSevenRecorded(benchmark::State& state) {
  Canvas& canvas = chart_canvas();
  canvas.set_recording(true);
  for (auto _ : state) {
    canvas.clearviewport();
    draw_pie(kSeven);
    draw_bar(kSeven);
    benchmark::ClobberMemory();
  }
  canvas.set_recording(false);
}
BENCHMARK(BM_BothChartsSevenRecorded);

// A window repaint (the pie painted into a 32-bit window surface of
// W × H, black border included) against one memset of that surface.
std::vector<std::uint8_t>& window_surface(int w, int h) {
  static std::vector<std::uint8_t> pixels;
  pixels.resize(static_cast<std::size_t>(w) * h * 4);
  return pixels;
}

void BM_WindowMemset(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<std::uint8_t>& pixels = window_surface(w, h);
  for (auto _ : state) {
    std::memset(pixels.data(), 0, pixels.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WindowMemset)->Args({1920, 1080})->Args({451, 728});

void BM_WindowRepaint(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<std::uint8_t>& pixels = window_surface(w, h);
  graphics::PixelTarget target;
  target.pixels = pixels.data();
  target.width = w;
  target.height = h;
  target.pitch = static_cast<std::ptrdiff_t>(w) * 4;
  for (int i = 0; i < graphics::kColours; ++i) {
    const graphics::Rgb& c = graphics::kPalette[i];
    target.colours[i] = 0xff000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  const Framebuffer& pie = typical_frames().pie;
  for (auto _ : state) {
    graphics::paint_frame(pie, target);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WindowRepaint)->Args({1920, 1080})->Args({451, 728});

// Prints Google Benchmark's table, then every median as a ratio to the
// floor's median beside its target.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.str();
      if (name.ends_with("/manual_time")) name.resize(name.size() - 12);
      Result& r = results_[name];
      if (aggregate || !r.median_seen) {
        r.ns = run.GetAdjustedRealTime() * unit_ns(run.time_unit);
        r.counters = run.counters;
        r.median_seen = aggregate;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    const double floor = ns("BM_Floor");
    std::fprintf(out,
                 "\nRatios (median time / median of BM_Floor = %.2f us, one memset of the frame)\n",
                 floor / 1000.0);
    std::fprintf(out, "%-28s %10s %9s  %s\n", "benchmark", "time us", "ratio", "target");
    auto row = [&](const char* name, const char* target, double limit) {
      const double t = ns(name);
      if (t <= 0 || floor <= 0) {
        std::fprintf(out, "%-28s %10s %9s  %s\n", name, "-", "-", target);
        return;
      }
      // Timed with the floor in the same loop where it was (see paired).
      const double together = counter(name, "floors");
      const double ratio = together > 0 ? together : t / floor;
      std::fprintf(out, "%-28s %10.2f %9.2f%s %s%s\n", name, t / 1000.0, ratio,
                   together > 0 ? "*" : " ", target,
                   limit > 0 ? (ratio <= limit ? "  met" : "  MISSED") : "");
    };
    row("BM_PieTypical", "", 0);
    row("BM_BarTypical", "", 0);
    row("BM_PieSeven", "", 0);
    row("BM_BarSeven", "", 0);
    row("BM_BothChartsSeven", "<= 10 floors", 10);
    row("BM_BothChartsSevenCold", "(glyph cache empty at the start)", 0);
    row("BM_PieSliceDisc", "<= 2 floors", 2);
    row("BM_Bar3d/1", "<= 2 floors", 2);
    row("BM_Bar3d/7", "<= 2 floors", 2);
    row("BM_Text/0/1", "<= 2 floors", 2);
    row("BM_Text/1/5", "<= 2 floors", 2);
    row("BM_Text/2/8", "<= 2 floors", 2);
    row("BM_Text/2/5", "<= 2 floors", 2);
    row("BM_PngDefaultOne", "", 0);
    row("BM_PngSaveBoth", "", 0);
    row("BM_SvgSaveBoth", "", 0);
    row("BM_BothChartsSevenRecorded", "(shapes kept for SVG)", 0);
    std::fprintf(out, "* median of each repetition's ratio to a memset timed in the same loop\n");

    std::fprintf(out,
                 "\nWindow repaint (pie into a 32-bit surface; median, ratio to one memset "
                 "of that surface)\n");
    for (const char* size : {"1920/1080", "451/728"}) {
      const double t = ns(std::string("BM_WindowRepaint/") + size);
      const double m = ns(std::string("BM_WindowMemset/") + size);
      if (t <= 0 || m <= 0) continue;
      std::fprintf(out, "  %-10s %8.3f ms  = %5.2f memsets (%.3f ms)  target <= 2 ms%s\n", size,
                   t / 1e6, t / m, m / 1e6, t <= 2e6 ? "  met" : "  MISSED");
    }

    const double def = ns("BM_PngDefaultOne");
    const double both = ns("BM_PngSaveBoth");
    if (def > 0 && both > 0) {
      const double ratio = both / def;
      std::fprintf(out,
                   "\nPNG: both screens saved / one default-level encode = %.2f  "
                   "(target <= 1)%s\n",
                   ratio, ratio <= 1.0 ? "  met" : "  MISSED");
      for (const char* which : {"pie_bytes", "bar_bytes"}) {
        const double mine = counter("BM_PngSaveBoth", which);
        const double ref = counter("BM_PngDefaultOne", which);
        if (mine <= 0 || ref <= 0) continue;
        const double size_ratio = mine / ref;
        std::fprintf(out, "PNG %s: %.0f vs default %.0f = %.3f  (target <= 1.10)%s\n", which, mine,
                     ref, size_ratio, size_ratio <= 1.10 ? "  met" : "  MISSED");
      }
    }
    const double svg = ns("BM_SvgSaveBoth");
    if (svg > 0 && both > 0) {
      const double ratio = svg / both;
      std::fprintf(out, "\nSVG: both screens saved / both saved as PNG = %.2f  (target <= 1)%s\n",
                   ratio, ratio <= 1.0 ? "  met" : "  MISSED");
      for (const char* which : {"pie_bytes", "bar_bytes"}) {
        const double bytes = counter("BM_SvgSaveBoth", which);
        std::fprintf(out, "SVG %s: %.0f  (target <= about 61440)%s\n", which, bytes,
                     bytes <= 61440 ? "  met" : "  MISSED");
      }
    }
    std::fflush(out);
  }

 private:
  struct Result {
    double ns = 0;
    bool median_seen = false;
    benchmark::UserCounters counters;
  };

  static double unit_ns(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1.0;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kSecond:
        return 1e9;
    }
    return 1.0;
  }
  double ns(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? 0.0 : it->second.ns;
  }
  double counter(const std::string& name, const std::string& key) const {
    auto it = results_.find(name);
    if (it == results_.end()) return 0.0;
    auto c = it->second.counters.find(key);
    return c == it->second.counters.end() ? 0.0 : static_cast<double>(c->second);
  }

  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  // Medians of interleaved repetitions unless the caller chose otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool chose_repetitions = false;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--benchmark_repetitions")) chose_repetitions = true;
  static char reps[] = "--benchmark_repetitions=15";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!chose_repetitions) {
    args.push_back(reps);
    args.push_back(interleave);
    args.push_back(aggregates);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::string dir = scratch_dir();
  for (const char* f : {"/pie.png", "/bar.png", "/default-pie.png", "/default-bar.png"})
    unlink((dir + f).c_str());
  rmdir(dir.c_str());
  return 0;
}
