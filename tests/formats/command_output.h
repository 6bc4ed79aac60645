// A shell command's output, its standard error with it, and its status:
// what the tests read from the real PDF and image tools.
#pragma once

#include <cstdio>
#include <string>

namespace test {

struct CommandOutput {
  int status = -1;  // pclose's, or -1 when it did not start
  std::string text;
};

inline CommandOutput command_output(const std::string& command) {
  CommandOutput out;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.text.append(buf, n);
  out.status = ::pclose(pipe);
  return out;
}

}  // namespace test
