#include "graphics/say.h"

#include <errno.h>  // program_invocation_short_name

#include <cstdio>

namespace graphics {
namespace {

Teller g_teller = nullptr;

}  // namespace

void set_teller(Teller teller) { g_teller = teller; }

void say(std::string_view line) {
  if (g_teller != nullptr) {
    g_teller(line);
    return;
  }
  std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(line.size()),
               line.data());
}

}  // namespace graphics
