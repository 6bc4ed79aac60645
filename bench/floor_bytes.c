/* The no-compute limit of a headless run: a C program that leaves the same
 * two files behind, i.e. writes the two PNG byte strings the program wrote
 * for the typical run (built in at build time) into DIR. Nothing is drawn,
 * encoded or read, and no C++ runtime is loaded. */
#include "floor_bytes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

static int put(const char* dir, const char* name, const unsigned char* bytes, size_t n) {
  char path[4096];
  if (snprintf(path, sizeof path, "%s/%s", dir, name) >= (int)sizeof path) return 1;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, bytes, n) != (ssize_t)n) {
    perror(path);
    return 1;
  }
  return close(fd) != 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  mkdir(argv[1], 0777);
  return put(argv[1], "pie.png", pie_png, sizeof pie_png) |
         put(argv[1], "bar.png", bar_png, sizeof bar_png);
}
