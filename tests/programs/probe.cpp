// A program for the short-command tests to run: it does what its arguments
// say, in order, so that a test sees what a command received and how its
// output came back.
//   out=TEXT   writes TEXT and a line end to standard output
//   err=TEXT   the same to standard error
//   env        writes each variable of its environment as NAME=value lines
//   flood=N    writes N bytes to each stream, the two taking turns
//   exit=N     ends with exit code N
//   args       writes each later argument as a "[...]" line, and stops
// The Windows twin is probe_win32.cpp.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string action = argv[i];
    const std::string value = action.substr(action.find('=') + 1);
    if (action.starts_with("out=")) {
      std::printf("%s\n", value.c_str());
    } else if (action.starts_with("err=")) {
      std::fprintf(stderr, "%s\n", value.c_str());
    } else if (action == "env") {
      for (char** e = environ; *e != nullptr; ++e) std::printf("%s\n", *e);
    } else if (action.starts_with("flood=")) {
      const std::string chunk(1024, 'x');
      for (long left = std::atol(value.c_str()); left > 0; left -= 1024) {
        const size_t n = left < 1024 ? static_cast<size_t>(left) : 1024;
        std::fwrite(chunk.data(), 1, n, stdout);
        std::fflush(stdout);
        std::fwrite(chunk.data(), 1, n, stderr);
      }
    } else if (action.starts_with("exit=")) {
      std::fflush(stdout);
      return std::atoi(value.c_str());
    } else if (action == "args") {
      for (++i; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    }
  }
  return 0;
}
