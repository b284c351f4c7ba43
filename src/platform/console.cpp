// Escape sequences (the same on every system: Windows consoles read them once
// virtual-terminal processing is on), visible control characters and the
// standard streams built on the system's console writes.

#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/console_io.h"

namespace tovrik::platform {
namespace {

std::atomic<uint64_t> failed_writes{0};
std::atomic<int> last_write_error{0};

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendVisible(unsigned code, std::string* out) {
  out->append("\\u00");
  out->push_back(kHexDigits[code >> 4]);
  out->push_back(kHexDigits[code & 0xF]);
}

bool IsC0OrDelete(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

// A C1 control in UTF-8: C2 followed by 80..9F.
bool IsC1At(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::string VisibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsC0OrDelete(c)) {
      AppendVisible(c, &out);
    } else if (IsC1At(text, i)) {
      AppendVisible(static_cast<unsigned char>(text[++i]), &out);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::streamsize ConsoleOutputBuf::xsputn(const char* s, std::streamsize n) {
  Put(std::string_view(s, static_cast<size_t>(n)));
  return n;
}

ConsoleOutputBuf::int_type ConsoleOutputBuf::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char ch = traits_type::to_char_type(c);
    Put(std::string_view(&ch, 1));
  }
  return traits_type::not_eof(c);
}

int ConsoleOutputBuf::sync() {
  Put({});
  return 0;
}

void ConsoleOutputBuf::Put(std::string_view text) {
  if (int err = WriteToConsole(out_, text)) {
    throw std::system_error(err, std::generic_category(),
                            "write standard output");
  }
}

std::ostream& StandardOutput() {
  static ConsoleOutputBuf buffer(stdout);
  static std::ostream stream(&buffer);
  return stream;
}

std::string_view ForegroundSequence(ConsoleColor color) {
  switch (color) {
    case ConsoleColor::kGray:
      return "\x1b[37m";
    case ConsoleColor::kGreen:
      return "\x1b[92m";
    case ConsoleColor::kRed:
      return "\x1b[91m";
  }
  return "";
}

std::string_view ResetColorSequence() { return "\x1b[0m"; }

// Clears the screen and the scroll-back, then homes the cursor.
std::string_view ClearScreenSequence() { return "\x1b[H\x1b[2J\x1b[3J"; }

int WriteToConsole(std::FILE* out, std::string_view text) noexcept {
  LockStream(out);
  errno = 0;
  const bool written =
      (text.empty() ||  // an empty view may hold no pointer for fwrite
       std::fwrite(text.data(), 1, text.size(), out) == text.size()) &&
      std::fflush(out) == 0;
  const int err = written ? 0 : (errno != 0 ? errno : EIO);
  UnlockStream(out);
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
  const long n = ReadDescriptor(fd_, buffer_, sizeof(buffer_));
  if (n < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "read standard input");
  }
  if (n == 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + n);
  return traits_type::to_int_type(buffer_[0]);
}

std::istream& StandardInput() {
  static ConsoleInputBuf buffer(StandardInputDescriptor());
  static std::istream stream(&buffer);
  return stream;
}

}  // namespace tovrik::platform
