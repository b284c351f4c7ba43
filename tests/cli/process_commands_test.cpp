// The status report against a fake process table: order, colours, lines
// and exit code, all from one look at the table.

#include "cli/process_commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text.h"
#include "testing/fake_process_table.h"
#include "testing/profiles.h"
#include "testing/recording_log.h"

namespace tovrik {
namespace {

using test::Profile;

// Fake table rows that the patterns "pb" and "pa" find, as each system's
// table writes them: on Windows process names, which a name pattern matches
// whole and in any letter case; elsewhere command lines, which a pattern
// matches anywhere.
#ifdef _WIN32
constexpr const char* kPbRows[] = {"pb", "PB"};
constexpr const char* kPaRow = "pa";
#else
constexpr const char* kPbRows[] = {"/bin/b pb", "/bin/b pb --worker"};
constexpr const char* kPaRow = "/bin/a pa";
#endif

class StatusTest : public ::testing::Test {
 protected:
  int Run(bool terminal) {
    out_.str("");
    CliConsole console(in_, out_, terminal);
    return CliHandler::WriteProcessStatus(profiles_, console);
  }
  ProcessProfiles profiles_;
  test::FakeProcessControl table_;
  test::RecordingLog log_;  // keeps log lines out of the report
  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(StatusTest, ColouredLinesInOrdinalOrderAndAStoppedProfileFails) {
  for (auto p : {Profile("b", "pb"), Profile("c", std::nullopt),
                 Profile("A", "pa"), Profile("Z", "")}) {
    profiles_.Profiles.Set(text::ToLowerInvariant(p->Name.Get()), p);
  }
  table_.Add(10, kPbRows[0]);
  table_.Add(11, kPbRows[1]);
  EXPECT_EQ(1, Run(true));
  const std::string gray = "\x1b[37m", green = "\x1b[92m", red = "\x1b[91m",
                    reset = "\x1b[0m";
  EXPECT_EQ(
      "Process Status (4 profiles):\n"
      "=================================\n" +
          red + "🔴 A: Stopped\n" + reset + gray +
          "⚪ Z: Unknown (no kill pattern)\n" + reset + green +
          "🟢 b: Running\n" + reset + gray +
          "⚪ c: Unknown (no kill pattern)\n" + reset +
          "\n"
          "Overall Status: Some processes stopped\n",
      out_.str());
  EXPECT_EQ(1, table_.reads());  // one look for every line
}

TEST_F(StatusTest, AllRunningOrUnknownSucceeds) {
  EXPECT_EQ(0, Run(false));
  EXPECT_EQ("No profiles configured.\n", out_.str());

  profiles_.Profiles.Set("c", Profile("c", std::nullopt));
  EXPECT_EQ(0, Run(false));
  EXPECT_EQ(0, table_.reads());  // nothing to look for
  EXPECT_EQ(
      "Process Status (1 profiles):\n"
      "=================================\n"
      "⚪ c: Unknown (no kill pattern)\n"
      "\n"
      "Overall Status: All processes running\n",
      out_.str());

  profiles_.Profiles.Set("a", Profile("a", "pa"));
  table_.Add(10, kPaRow);
  EXPECT_EQ(0, Run(false));
  EXPECT_NE(std::string::npos, out_.str().find("🟢 a: Running\n⚪ c:"));
  // A table that cannot be read counts as stopped.
  table_.FailReads("open /proc: No such file or directory");
  EXPECT_EQ(1, Run(false));
  EXPECT_NE(std::string::npos, out_.str().find("🔴 a: Stopped\n"));
}

}  // namespace
}  // namespace tovrik
