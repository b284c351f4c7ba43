#include "platform/file_times.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/path_text.h"
#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/wide_text_win32.h"
#endif

namespace tovrik::platform {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

TEST(FileTimesTest, FolderCreationTimeIsWhenItWasMade) {
  test::TempDir dir;
  const auto before = system_clock::now();
  std::filesystem::create_directory(PathOf(dir.Path("made")));
  Result<FileCreation> made = CreationTime(dir.Path("made"));
  ASSERT_TRUE(made.ok()) << made.error();
  // File-system clocks are coarse; allow a little on either side.
  EXPECT_GE(made->time, before - seconds(1));
  EXPECT_LE(made->time, system_clock::now() + seconds(1));

  // Adding an entry later changes the folder's modification time; a birth
  // time stays as it was.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  dir.Write("made/file", "x");
  Result<FileCreation> again = CreationTime(dir.Path("made"));
  ASSERT_TRUE(again.ok());
  if (made->is_birth_time) {
    EXPECT_EQ(made->time, again->time);
  }
}

TEST(FileTimesTest, MissingPathFails) {
  test::TempDir dir;
  const std::string missing = dir.Path("missing");
  Result<FileCreation> result = CreationTime(missing);
  EXPECT_FALSE(result.ok());
#ifdef _WIN32
  EXPECT_EQ("open " + missing + ": " + Win32ErrorText(2),  // file not found
            result.error());
#else
  EXPECT_EQ("statx " + missing + ": No such file or directory", result.error());
#endif
}

}  // namespace
}  // namespace tovrik::platform
