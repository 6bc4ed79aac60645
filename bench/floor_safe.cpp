// The floor of a headless run: a C++ program (the C++ runtime loaded, as
// the chart maker's is) that reads its standard input, then leaves the same
// two files behind the same safe way the program writes them: each under a
// temporary name beside the target, renamed over it once closed. The PNG
// byte strings are the typical run's own, built in; nothing is drawn or
// encoded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "floor_bytes.h"

namespace {

bool put(const std::string& dir, const char* name, const unsigned char* bytes, std::size_t n) {
  const std::string target = dir + "/" + name;
  const std::string temp = target + ".tmp" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, bytes, n) != static_cast<ssize_t>(n) || close(fd) != 0 ||
      rename(temp.c_str(), target.c_str()) != 0) {
    std::perror(target.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DIR\n";
    return 2;
  }
  // The input is read whole, as the program reads the dialogue's answers.
  const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
  if (input.empty()) return 1;
  mkdir(argv[1], 0777);
  const bool ok = put(argv[1], "pie.png", pie_png, sizeof pie_png) &&
                  put(argv[1], "bar.png", bar_png, sizeof bar_png);
  return ok ? 0 : 1;
}
