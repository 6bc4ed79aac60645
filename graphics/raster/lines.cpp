// Lines: the public draw_line over the shared walker.
#include "graphics/raster/lines.h"

#include "graphics/raster/raster.h"

namespace graphics {

using namespace raster_detail;

void draw_line(Framebuffer& frame, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  walk_line(frame, x0, y0, x1, y1, colour);
}

}  // namespace graphics
