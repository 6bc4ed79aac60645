// The stand-in screen for headless runs: nothing is shown and every wait is
// answered at once with Enter, so a run without a display still goes
// through both charts and ends.
#include "graphics/screens/screens.h"

namespace graphics {
namespace {

class Offscreen final : public Screen {
 public:
  void show(const Framebuffer&) override {}
  WaitResult wait_key(const Framebuffer&) override { return {WaitEnd::kKey, 13}; }
};

}  // namespace

std::unique_ptr<Screen> open_offscreen() { return std::make_unique<Offscreen>(); }

}  // namespace graphics
