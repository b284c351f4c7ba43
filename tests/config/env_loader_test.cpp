#include "config/env_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "testing/recording_log.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

#ifdef _WIN32
#include "testing/started_program_win32.h"
#else
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "testing/child_process.h"

extern char** environ;
#endif

namespace tovrik::EnvLoader {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

// The variable `name` of this process's environment, or "(unset)".
std::string Env(const char* name) {
  return platform::GetEnv(name).value_or("(unset)");
}

class EnvLoaderTest : public ::testing::Test {
 protected:
  // Loads `content` from a file and returns what the load logged.
  std::string LoadText(std::string_view content) {
    std::string path = dir_.Write("tovrik.env", content);
    ::testing::internal::CaptureStdout();
    LoadFromFile(path);
    return ::testing::internal::GetCapturedStdout();
  }
  test::ScopedSettings settings_;
  test::TempDir dir_;
};

TEST_F(EnvLoaderTest, LoadsTableAndProcessEnvironment) {
  std::string log = LoadText("A=1\nEMPTY=\nB=\"two words\"\nA=3\n");
  EXPECT_EQ("3", Get("A"));
  EXPECT_EQ("", Get("EMPTY", "fallback"));  // empty is a value
  EXPECT_EQ("two words", Get("B"));
  EXPECT_EQ("3", Env("A"));
  EXPECT_EQ("", Env("EMPTY"));
  EXPECT_THAT(
      log, HasSubstr("Loading environment from: " + dir_.Path("tovrik.env")));
  EXPECT_THAT(log, HasSubstr("Loaded 3 environment variables"));
}

TEST_F(EnvLoaderTest, EmptyValueGivesTheDefaultsOfTypedLookups) {
  (void)LoadText("N=\nF=\n");
  EXPECT_EQ(7, GetInt("N", 7));
  EXPECT_TRUE(GetBool("F", true));
}

TEST_F(EnvLoaderTest, SecondLoadNeverForgetsAKey) {
  (void)LoadText("OLD=1\nKEEP=a\n");
  std::string log = LoadText("KEEP=b\n");
  EXPECT_EQ("1", Get("OLD"));
  EXPECT_EQ("b", Get("KEEP"));
  EXPECT_EQ("1", Env("OLD"));
  EXPECT_THAT(log, HasSubstr("Loaded 2 environment variables"));
  // An overwritten key keeps its first place.
  auto table = LoadedVariables();
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ("OLD", table.begin()->first);
}

TEST_F(EnvLoaderTest, LookupFallsBackToProcessEnvironmentThenDefault) {
  settings_.Set("TOVRIK_TEST_FROM_ENV", " 12 ");
  EXPECT_EQ(" 12 ", Get("TOVRIK_TEST_FROM_ENV"));
  EXPECT_EQ(12, GetInt("TOVRIK_TEST_FROM_ENV", 0));
  EXPECT_EQ(std::nullopt, Get("TOVRIK_TEST_UNSET"));
  EXPECT_EQ("dflt", Get("TOVRIK_TEST_UNSET", "dflt"));
  settings_.Set("TOVRIK_TEST_FLAG", " true");
  EXPECT_FALSE(GetBool("TOVRIK_TEST_FLAG", false));  // not trimmed
  // Table keys are exact: a lower-case key does not answer upper case from
  // the table. Linux environment names are case-sensitive too; Windows
  // ones are not, so there the lookup finds it in the environment.
  (void)LoadText("lower=x\n");
#ifdef _WIN32
  EXPECT_EQ("x", Get("LOWER"));
#else
  EXPECT_EQ(std::nullopt, Get("LOWER"));
#endif
}

TEST_F(EnvLoaderTest, MissingFileLogsWarningAndChangesNothing) {
  ::testing::internal::CaptureStdout();
  LoadFromFile(dir_.Path("absent.env"));
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("warn: EnvLoader[0]\n      Environment file not found: " +
                dir_.Path("absent.env") + "\n",
            log);
  EXPECT_TRUE(LoadedVariables().empty());
}

// Whether a program started now, with this process's environment, runs.
#ifdef _WIN32
bool StartsAProgram() {
  test::StartedProgram program(test::CmdLine("exit 0"));
  return program.Wait(30000) == 0;
}
#else
bool StartsAProgram() {
  char name[] = "true";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, name, nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(EnvLoaderTest, EntriesNoProgramCouldReceiveStayOutOfTheEnvironment) {
  // Given entries that a started program could not receive (a NUL, or
  // longer than one entry may be), the load leaves each out with one
  // Warning naming its key, copies the rest, and programs still start.
  const size_t kLongest = platform::kMaxEnvironmentEntry - 1;  // with NUL
  const std::string kOk(kLongest - std::string("LONGEST=").size(), 'o');
  // "OVER=" + kOk + "oooo" is one byte longer than the longest entry.
  const std::string kBig(200 * 1024, 'v');
  std::string log =
      LoadText("GOOD=1\nBIG="s + kBig + "\nLONGEST=" + kOk + "\nOVER=" + kOk +
               "oooo\nNUL_VALUE=a\0b\nNUL\0KEY=x\nLATER=2\n"s);
  EXPECT_TRUE(Get("BIG") == kBig);  // the table keeps every entry
  EXPECT_EQ("a\0b"s, Get("NUL_VALUE"));
  EXPECT_EQ("1", Env("GOOD"));
  EXPECT_EQ("2", Env("LATER"));
  EXPECT_TRUE(kOk == Env("LONGEST"));
  for (const char* key : {"NUL_VALUE", "BIG", "OVER", "NUL"}) {
    EXPECT_EQ("(unset)", Env(key)) << key;
  }
  const std::string kWarn = "warn: EnvLoader[0]\n      Environment variable ";
  const std::string kTail = " is not copied to the process environment: ";
#ifdef _WIN32
  const std::string kTooLong =
      "it is longer than a started program can receive (32767 characters)\n";
#else
  const std::string kTooLong =
      "it is longer than a started program can receive (131072 bytes)\n";
#endif
  const std::string kNul = "it holds a NUL character\n";
  EXPECT_EQ(1u, Count(log, kWarn + "NUL_VALUE" + kTail + kNul));
  EXPECT_EQ(1u, Count(log, kWarn + "BIG" + kTail + kTooLong));
  EXPECT_EQ(1u, Count(log, kWarn + "OVER" + kTail + kTooLong));
  // The console shows the key's NUL in visible form.
  EXPECT_EQ(1u, Count(log, kWarn + "NUL\\u0000KEY" + kTail + kNul));
  EXPECT_EQ(4u, Count(log, kWarn));
  EXPECT_EQ(std::string::npos, log.find("vvvv"));  // never the value
  EXPECT_THAT(log, HasSubstr("Loaded 7 environment variables"));
  EXPECT_TRUE(StartsAProgram());
}

#ifndef _WIN32
// Windows sets no limit on a child's whole environment block.
TEST_F(EnvLoaderTest, CopiesStopShortOfTheirShareOfAChildsEnvironment) {
  // Given entries that each fit but together pass a child's whole argument
  // space, those past half of it stay out, smaller ones after them still go
  // in, and programs still start.
  const size_t share = platform::ChildArgumentSpace() / 2;
  const size_t kEntry = 100000;
  const size_t count = 2 * share / kEntry + 2;
  std::string content;
  for (size_t i = 0; i < count; ++i) {
    content +=
        "SHARE_" + std::to_string(i) + "=" + std::string(kEntry, 's') + "\n";
  }
  std::string log = LoadText(content + "SMALL_AFTER=1\n");
  const std::string last = "SHARE_" + std::to_string(count - 1);
  EXPECT_NE("(unset)", Env("SHARE_0"));
  EXPECT_EQ("(unset)", Env(last.c_str()));
  EXPECT_EQ("1", Env("SMALL_AFTER"));
  EXPECT_THAT(log, HasSubstr("Environment variable " + last +
                             " is not copied to the process environment: the "
                             "copied variables would pass their share of a "
                             "started program's environment (" +
                             std::to_string(share) + " bytes)\n"));
  EXPECT_TRUE(StartsAProgram());
}

TEST_F(EnvLoaderTest, FileThatCannotBeReadEndsTheLoadWithAnError) {
  // Root reads every file, so the load runs as "nobody" in a child.
  std::string path = dir_.Write("tovrik.env", "A=1\n");
  ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
  ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0755));
  test::ChildResult child = test::RunInChild(
      [&] {
        test::RecordingLog log;
        LoadFromFile(path);
        std::string entries;
        for (const std::string& e : log.Entries()) entries += e + "\n";
        return entries;
      },
      {.unprivileged = true});
  EXPECT_EQ("info|EnvLoader|Loading environment from: " + path +
                "\nfail|EnvLoader|Error loading environment file|",
            child.output.substr(0, child.output.find("|open ") + 1));
  EXPECT_THAT(child.output, HasSubstr("open " + path + ": Permission denied"));
  EXPECT_THAT(child.output, ::testing::Not(HasSubstr("Loaded ")));
}

#endif  // _WIN32

TEST_F(EnvLoaderTest, HostileFileContentLoadsWithoutCrashing) {
  std::string content =
      "\xEF\xBB\xBFX1=\xC3\x28\rX2=" + std::string(200000, 'v') +
      "\r\n\xFF\xFE=\x80\n" + std::string(100000, '=') + "\n";
  (void)LoadText(content);
  EXPECT_EQ("\xEF\xBF\xBD(", Get("X1"));
  EXPECT_EQ(200000u, Get("X2")->size());
}

}  // namespace
}  // namespace tovrik::EnvLoader
