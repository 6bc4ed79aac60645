// The floor of a headless run: the least a program can do that leaves the
// same two files behind, i.e. two blank 640 × 480 palette PNGs written by
// the same writer (and so the same chunks and deflate) as the chart maker's.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "graphics/formats/png.h"
#include "graphics/framebuffer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0777);
  graphics::Framebuffer frame;
  std::string error;
  for (const char* name : {"/pie.png", "/bar.png"}) {
    if (!graphics::save_png(frame, dir + name, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
