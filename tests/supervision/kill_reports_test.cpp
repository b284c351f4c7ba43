// The kill as Windows' Stop-Process reports it, against a fake process
// table: each process stopped is counted, each one that could not be
// stopped is named in one warning, and the count is logged also when it is
// 0. The names of the table are plain, so the pattern means the same on
// every system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "supervision/kill_pattern.h"
#include "testing/fake_process_table.h"
#include "testing/recording_log.h"

namespace tovrik {
namespace {

TEST(KillProcessesWindowsTest, CountsEachStopAndWarnsOfEachRefusal) {
  const std::string kRefused = "the request to end it was not delivered";
  struct Case {
    const char* pattern;
    std::vector<int32_t> refused;
    int32_t want;
    std::string warning;  // empty for none
  };
  const Case kCases[] = {
      {"app", {}, 2, ""},
      {"app", {21}, 1, "Cannot stop process 21: " + kRefused},
      {"app",
       {20, 21},
       0,
       "Cannot stop process 20: " + kRefused +
           "\nCannot stop process 21: " + kRefused},
      {"absent", {}, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.pattern << ", refused " << c.refused.size());
    test::FakeProcessControl table;
    table.Add(20, "app");
    table.Add(21, "app");
    table.Add(22, "other");
    for (int32_t pid : c.refused) table.Refuse(pid);
    test::RecordingLog log;
    EXPECT_EQ(c.want, ProcessManager::KillProcessesWindows(c.pattern));
    std::vector<std::string> want;
    if (!c.warning.empty()) {
      want.push_back("warn|ProcessManager|PowerShell error: " + c.warning);
    }
    want.push_back("info|ProcessManager|Killed " + std::to_string(c.want) +
                   " processes matching pattern '" + c.pattern + "'");
    EXPECT_EQ(want, log.Entries("ProcessManager"));
    const std::vector<int32_t> asked = c.want + c.refused.size() > 0
                                           ? std::vector<int32_t>{20, 21}
                                           : std::vector<int32_t>{};
    EXPECT_EQ(asked, table.terminated());
  }
}

// A table that cannot be read is the caller's error, as for the other kill.
TEST(KillProcessesWindowsTest, AnUnreadableTableThrows) {
  test::FakeProcessControl table;
  table.FailReads("read the process snapshot: Access is denied.");
  EXPECT_THROW((void)ProcessManager::KillProcessesWindows("app"),
               std::runtime_error);
}

}  // namespace
}  // namespace tovrik
