#include "tests/charts/chart_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

#include "charts/charts.h"
#include "graphics/graphics.h"
#include "graphics/text/text.h"

namespace charts::test {

using graphics::Framebuffer;
using graphics::Point;

Screens draw_charts(const ChartData& data) {
  // The program's own storage: 20 label slots, 10 values, slot 0 unused.
  char lab[20][kLabelSize] = {};
  std::int16_t value[10] = {};
  std::int32_t sum = 0;
  std::int16_t max = 0;
  std::strncpy(lab[0], data.title.c_str(), kLabelSize - 1);
  const auto n = static_cast<std::int16_t>(data.items.size());
  for (std::int16_t i = 1; i <= n; i++) {
    const auto& [label, v] = data.items[i - 1];
    std::strncpy(lab[i], label.c_str(), kLabelSize - 1);
    value[i] = static_cast<std::int16_t>(v);
    sum += value[i];
    if (value[i] > max) {
      max = value[i];
    }
  }

  Screens out;
  std::vector<Framebuffer> waits;
  graphics::use_screen(graphics::ScreenKind::kOffscreen);
  graphics::on_key_wait([&waits](const Framebuffer& f) { waits.push_back(f); });
  std::int16_t gd = 0, gm = 0;
  graphics::initgraph(gd, gm, "*.*");
  slicechart(value, n, sum, lab);
  const graphics::Canvas& c = *graphics::active_canvas();
  out.after_pie = {c.colour(),    c.fill_pattern(), c.fill_colour(), c.font(),
                   c.direction(), c.text_size(),    c.justify_h(),   c.justify_v()};
  // The bar chart reads the same storage as unsigned, as the program does.
  usebar(reinterpret_cast<const std::uint16_t*>(value), n, max, lab);
  graphics::closegraph();
  graphics::on_key_wait(nullptr);

  out.key_waits = static_cast<int>(waits.size());
  if (waits.size() > 0) {
    out.pie = waits[0];
  }
  if (waits.size() > 1) {
    out.bar = waits[1];
  }
  return out;
}

namespace {

struct Ink {
  std::vector<std::uint8_t> mask;  // 1 where the text has ink
  int x0, y0, w, h;                // ink box, relative to the text box's top-left
  bool at(int x, int y) const { return mask[static_cast<std::size_t>(y) * w + x] != 0; }
};

// Draws the text alone, with a wide margin for glyphs that leave their box.
Ink ink_of(int font, int size, std::string_view text) {
  const int tw = graphics::text_width(font, size, text);
  const int th = graphics::text_height(font, size);
  const int margin = th + 16;
  Framebuffer scratch(tw + 2 * margin, th + 2 * margin);
  graphics::draw_text(scratch, 15, font, size, margin, margin, text);
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (int y = 0; y < scratch.height(); y++) {
    for (int x = 0; x < scratch.width(); x++) {
      if (scratch.at(x, y) != 0) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  Ink ink{{}, 0, 0, 0, 0};
  if (x0 > x1) {
    return ink;
  }
  ink.x0 = x0 - margin, ink.y0 = y0 - margin, ink.w = x1 - x0 + 1, ink.h = y1 - y0 + 1;
  ink.mask.resize(static_cast<std::size_t>(ink.w) * ink.h);
  for (int y = 0; y < ink.h; y++) {
    for (int x = 0; x < ink.w; x++) {
      ink.mask[static_cast<std::size_t>(y) * ink.w + x] = scratch.at(x0 + x, y0 + y) != 0;
    }
  }
  return ink;
}

}  // namespace

testing::AssertionResult text_at(const Framebuffer& frame, std::uint8_t colour, int font, int size,
                                 std::string_view text, Point box, int max_x) {
  const Ink ink = ink_of(font, size, text);
  if (ink.w == 0) {
    return testing::AssertionFailure() << "\"" << text << "\" draws no ink";
  }
  int wrong = 0;
  std::ostringstream want, got;
  for (int y = 0; y < ink.h; y++) {
    for (int x = 0; x < ink.w; x++) {
      const int fx = box.x + ink.x0 + x, fy = box.y + ink.y0 + y;
      const bool has = frame.contains(fx, fy) && frame.at(fx, fy) == colour;
      want << (ink.at(x, y) ? '#' : '.');
      got << (has ? '#' : '.');
      // Ink beyond the screen's edge is clipped: nothing to compare.
      if (fx <= max_x && frame.contains(fx, fy) && has != ink.at(x, y)) {
        wrong++;
      }
    }
    want << '\n';
    got << '\n';
  }
  if (wrong == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "\"" << text << "\" (font " << font << ", size " << size << ", colour " << +colour
         << ") at (" << box.x << ", " << box.y << "): " << wrong << " pixels differ\nexpected:\n"
         << want.str() << "found:\n"
         << got.str();
}

testing::AssertionResult centred_text_at(const Framebuffer& frame, std::uint8_t colour, int font,
                                         int size, std::string_view text, int x, int top) {
  const int w = graphics::text_width(font, size, text);
  auto result = text_at(frame, colour, font, size, text, {x - w / 2, top});
  if (!result && w % 2 != 0) {
    auto other = text_at(frame, colour, font, size, text, {x - (w + 1) / 2, top});
    if (other) {
      return other;
    }
  }
  return result;
}

std::uint8_t at_polar(const Framebuffer& frame, double degrees, double radius) {
  const double a = degrees * std::numbers::pi / 180.0;
  const int x = kCentreX + static_cast<int>(std::lround(radius * std::cos(a)));
  const int y = kCentreY - static_cast<int>(std::lround(radius * std::sin(a)));
  return frame.at(x, y);
}

}  // namespace charts::test
