#include "platform/console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace tovrik::platform {
namespace {

std::atomic<uint64_t> failed_writes{0};
std::atomic<int> last_write_error{0};

}  // namespace

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string_view ForegroundSequence(ConsoleColor color) {
  switch (color) {
    case ConsoleColor::kGray: return "\x1b[37m";
    case ConsoleColor::kGreen: return "\x1b[92m";
    case ConsoleColor::kRed: return "\x1b[91m";
  }
  return "";
}

std::string_view ResetColorSequence() { return "\x1b[0m"; }

// Clears the screen and the scroll-back, then homes the cursor.
std::string_view ClearScreenSequence() { return "\x1b[H\x1b[2J\x1b[3J"; }

int WriteConsole(std::FILE* out, std::string_view text) noexcept {
  ::flockfile(out);
  errno = 0;
  const bool written =
      (text.empty() ||  // an empty view may hold no pointer for fwrite
       std::fwrite(text.data(), 1, text.size(), out) == text.size()) &&
      std::fflush(out) == 0;
  const int err = written ? 0 : (errno != 0 ? errno : EIO);
  ::funlockfile(out);
  if (err == 0 || err == EPIPE) return 0;
  last_write_error.store(err);
  failed_writes.fetch_add(1);
  return err;
}

ConsoleFailures ConsoleWriteFailures() noexcept {
  return {failed_writes.load(), last_write_error.load()};
}

ConsoleInputBuf::int_type ConsoleInputBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_, sizeof(buffer_));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "read standard input");
  }
  if (n == 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + n);
  return traits_type::to_int_type(buffer_[0]);
}

std::istream& StandardInput() {
  static ConsoleInputBuf buffer(STDIN_FILENO);
  static std::istream stream(&buffer);
  return stream;
}

}  // namespace tovrik::platform
