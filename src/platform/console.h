// The console of commands and log lines. Output control: whether standard
// output is a terminal, and the escape sequences that set the foreground
// colours of the standard 16-colour palette, reset them and clear the screen
// (worth writing only to a terminal). Text from outside the program (a
// hand-written env file, arguments) is shown with its control characters in
// a visible form, so that it can neither steer the terminal nor forge lines;
// the program writes its own sequences and line ends around such text, never
// through it. Console writes go through one function, which counts their
// failures; a reader that has gone away (EPIPE) is no failure, the text is
// dropped. Standard input and output are streams whose failures throw.
// Thread-safe as stdio is; a stream is used by one thread at a time.

#ifndef TOVRIK_PLATFORM_CONSOLE_H_
#define TOVRIK_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tovrik::platform {

enum class ConsoleColor { kGray = 7, kGreen = 10, kRed = 12 };

// True when standard output is a terminal.
bool StdoutIsTerminal();

std::string_view ForegroundSequence(ConsoleColor color);
std::string_view ResetColorSequence();
std::string_view ClearScreenSequence();

// `text` with every control character but the tab written as \u00xx (two
// lower-case hex digits): the C0 controls, line ends included, DEL, and the
// C1 controls U+0080-U+009F. Everything else is copied as it is. Pure.
std::string VisibleControls(std::string_view text);

// Writes `text` to `out` and flushes it. Returns 0, or the errno of a failed
// write, which ConsoleWriteFailures() then counts. When the reader of a pipe
// has gone (EPIPE) the text is dropped and 0 returned, so that a command
// piped into "head -1" ends as it would have.
int WriteToConsole(std::FILE* out, std::string_view text) noexcept;

struct ConsoleFailures {
  uint64_t count = 0;  // failed console writes since the process started
  int last_error = 0;  // errno of the last one
};
ConsoleFailures ConsoleWriteFailures() noexcept;

// Writes through WriteToConsole, one call per piece the stream hands over,
// without a buffer of its own. A failed write throws std::system_error
// ("write standard output: <reason>").
class ConsoleOutputBuf : public std::streambuf {
 public:
  explicit ConsoleOutputBuf(std::FILE* out) : out_(out) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Put(std::string_view text);
  std::FILE* out_;
};

// Reads a descriptor (retrying interrupted reads); the end of its data is
// the end of the stream. A failed read throws std::system_error ("read
// standard input: <reason>"), so that it is not taken for the end of input.
class ConsoleInputBuf : public std::streambuf {
 public:
  explicit ConsoleInputBuf(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override;

 private:
  int fd_;
  char buffer_[4096];
};

// The process's standard output and input over those buffers.
std::ostream& StandardOutput();
std::istream& StandardInput();

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CONSOLE_H_
