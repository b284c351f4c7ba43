// The visible form of control characters, and the console streams against
// real failing files: /dev/full, a pipe nobody reads, a folder as input.

#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

TEST(VisibleControlsTest, EveryControlButTheTabBecomesVisible) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"plain name /opt/app-1.2", "plain name /opt/app-1.2"},
      {"a\x1b[31mred", "a\\u001b[31mred"},  // ESC
      {"bell\a", "bell\\u0007"},
      {"over\rwrite", "over\\u000dwrite"},
      {"back\bspace", "back\\u0008space"},
      {"two\nlines", "two\\u000alines"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x01\x1f", "\\u0001\\u001f"},
      {"del\x7f", "del\\u007f"},
      {"tab\tstays", "tab\tstays"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009b2J"},                        // C1 CSI in UTF-8
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},  // first and last C1
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},        // U+00A0 is no control
      {"caf\xc3\xa9 \xf0\x9f\x93\x8b", "caf\xc3\xa9 \xf0\x9f\x93\x8b"},
      {"cut\xc2", "cut\xc2"},  // a lone lead byte stays
      {"\\u001b", "\\u001b"},  // already the visible form
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "want=" << c.want);
    EXPECT_EQ(c.want, VisibleControls(c.text));
  }
}

TEST(WriteConsoleTest, AFullDeviceFailsAndIsCounted) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(nullptr, full);
  const ConsoleFailures before = ConsoleWriteFailures();
  EXPECT_EQ(ENOSPC, WriteToConsole(full, "line\n"));
  EXPECT_EQ(before.count + 1, ConsoleWriteFailures().count);
  EXPECT_EQ(ENOSPC, ConsoleWriteFailures().last_error);

  // Through the stream buffer the failure is an exception with its reason.
  ConsoleOutputBuf buffer(full);
  std::ostream out(&buffer);
  out.exceptions(std::ios_base::badbit);
  try {
    out << "line\n" << std::flush;
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_STREQ("write standard output: No space left on device", e.what());
  }
  std::fclose(full);
}

TEST(WriteConsoleTest, APipeWithoutReaderDropsTheTextQuietly) {
  // Given a pipe whose reading end is closed (SIGPIPE ignored, as the
  // program does), a write is no failure and nothing is counted.
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  ::close(fds[0]);
  std::FILE* pipe_out = ::fdopen(fds[1], "w");
  ASSERT_NE(nullptr, pipe_out);
  const ConsoleFailures before = ConsoleWriteFailures();
  EXPECT_EQ(0, WriteToConsole(pipe_out, "dropped\n"));
  ConsoleOutputBuf buffer(pipe_out);
  std::ostream out(&buffer);
  out.exceptions(std::ios_base::badbit);
  EXPECT_NO_THROW(out << "dropped too\n" << std::flush);
  EXPECT_EQ(before.count, ConsoleWriteFailures().count);
  std::fclose(pipe_out);
}

TEST(ConsoleInputBufTest, AFailedReadIsAnErrorAndTheEndIsTheEnd) {
  test::TempDir dir;
  const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ConsoleInputBuf failing(folder);
  std::istream in(&failing);
  in.exceptions(std::ios_base::badbit);
  std::string line;
  try {
    std::getline(in, line);
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_STREQ("read standard input: Is a directory", e.what());
  }
  ::close(folder);

  const int file = ::open(dir.Write("input", "one\ntwo").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ConsoleInputBuf reading(file);
  std::istream lines(&reading);
  lines.exceptions(std::ios_base::badbit);
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ("one", line);
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ("two", line);
  EXPECT_FALSE(std::getline(lines, line));
  ::close(file);
}

}  // namespace
}  // namespace tovrik::platform
