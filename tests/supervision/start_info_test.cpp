// The start description: argument splitting by the Windows conventions,
// the environment block with the profile's variables on top, and the
// working-folder rule with its Warning.

#include "supervision/start_info.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/environment.h"
#include "platform/self.h"
#include "testing/recording_log.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using ProcessManager::CreateProcessStartInfo;
using ProcessManager::SetWorkingDirectory;
using ProcessManager::SplitCommandLine;
using Args = std::vector<std::string>;

TEST(SplitCommandLineTest, FollowsTheWindowsRules) {
  struct Case {
    std::string_view text;
    Args want;
  };
  const Case kCases[] = {
      {"", {}},
      {" \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y z", {"xa by", "z"}},  // quotes group inside a word
      {"\"\"", {""}},                   // empty quoted argument
      {"a \"\" b", {"a", "", "b"}},
      {"\"unterminated arg", {"unterminated arg"}},
      {R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},  // plain backslashes stay
      {R"(a\\)", {R"(a\\)"}},
      {R"(\"a)", {"\"a"}},              // 1 -> literal quote
      {R"(\\"a b")", {R"(\a b)"}},      // 2 -> one backslash, group
      {R"(\\\"a b)", {R"(\"a)", "b"}},  // 3 -> backslash + quote
      {R"(\\\\"a b")", {R"(\\a b)"}},   // 4 -> two, group
      {R"("a\"b")", {"a\"b"}},
      {R"("a""b" c)", {"a\"b", "c"}},  // "" inside quotes
      {R"("""")", {"\""}},
      {R"(a""b)", {"ab"}},  // "" outside quotes: empty group
      {R"("a b\\" c)", {R"(a b\)", "c"}},
      {"new\nline", {"new\nline"}},  // only blank and tab separate
      {"--port 8080 --name \"My App\"", {"--port", "8080", "--name", "My App"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=[" << c.text << "]");
    EXPECT_EQ(c.want, SplitCommandLine(c.text));
  }
}

class StartInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_.Name.Set("Web");
    profile_.Path.Set(dir_.Write("bin/app", "#!/bin/sh\n"));
  }
  static std::vector<std::string> Matching(
      const std::vector<std::string>& block, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : block) {
      if (e.rfind(name + "=", 0) == 0) out.push_back(e);
    }
    return out;
  }
  test::ScopedEnvironment env_;
  test::TempDir dir_;
  test::RecordingLog log_;
  ProcessProfile profile_;
};

// The arguments come split, and as the profile's text unchanged for the
// systems that take one command line.
TEST_F(StartInfoTest, BlankArgumentsGiveNoArguments) {
  for (const char* text : {"", "   ", "\t"}) {
    profile_.Arguments.Set(text);
    platform::SpawnRequest blank = CreateProcessStartInfo(profile_);
    EXPECT_TRUE(blank.args.empty()) << "[" << text << "]";
    EXPECT_EQ("", blank.argument_text) << "[" << text << "]";
  }
  profile_.Arguments.Set(std::nullopt);
  EXPECT_TRUE(CreateProcessStartInfo(profile_).args.empty());
  profile_.Arguments.Set(" --a  \"b c\" ");
  platform::SpawnRequest d = CreateProcessStartInfo(profile_);
  EXPECT_EQ(profile_.Path.Get(), d.program);
  EXPECT_EQ((Args{"--a", "b c"}), d.args);
  EXPECT_EQ(" --a  \"b c\" ", d.argument_text);
}

TEST_F(StartInfoTest,
       ProfileVariablesReplaceInheritedOnesAndOnlyNamesAreLogged) {
  env_.Set("TOVRIK_SI_SHARED", "inherited");
  env_.Set("TOVRIK_SI_KEPT", "kept");
  EnvironmentMap env;
  env.Set("TOVRIK_SI_SHARED", "secret-from-profile");
  env.Set("TOVRIK_SI_NEW", "other-secret");
  profile_.EnvironmentVariables.Set(env);
  platform::SpawnRequest d = CreateProcessStartInfo(profile_);
  EXPECT_EQ((Args{"TOVRIK_SI_SHARED=secret-from-profile"}),
            Matching(d.environment, "TOVRIK_SI_SHARED"));
  EXPECT_EQ((Args{"TOVRIK_SI_NEW=other-secret"}),
            Matching(d.environment, "TOVRIK_SI_NEW"));
  EXPECT_EQ((Args{"TOVRIK_SI_KEPT=kept"}),
            Matching(d.environment, "TOVRIK_SI_KEPT"));
  EXPECT_EQ(
      (Args{
          "info|ProcessManager|Setting environment variable for process 'Web': "
          "TOVRIK_SI_SHARED",
          "info|ProcessManager|Setting environment variable for process 'Web': "
          "TOVRIK_SI_NEW",
      }),
      log_.Entries());
}

TEST_F(StartInfoTest, WorkingDirectoryRule) {
  const std::string exe_folder = dir_.Path("bin");
  const std::string other = dir_.Path();
  const std::string missing = dir_.Path("missing");
  struct Case {
    std::optional<std::string> workdir;
    std::string path;  // empty: the profile's executable
    std::string want;
    bool warns;
  };
  // Null, empty and blank text count as no folder given and fall back silently; a given path that
  // is not an existing folder falls back with a warning. The rows that change the executable must
  // stay last, because the profile is shared and an empty path keeps the one set before. "app" has
  // no folder part, so the current directory is used, while the parent of "/app" is the root.
  const Case kCases[] = {
      {std::nullopt, "", exe_folder, false},
      {"", "", exe_folder, false},
      {"  ", "", exe_folder, false},
      {other, "", other, false},
      {missing, "", exe_folder, true},
      {dir_.Write("file", "x"), "", exe_folder, true},  // a file is no folder
      {std::nullopt, "app", platform::CurrentDirectory(), false},
      {std::nullopt, "/app", "/", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "workdir=" << c.workdir.value_or("(null)")
                 << " path=" << c.path);
    // Without this, a warning from an earlier row would still be in the log and break the
    // comparison below.
    log_.Clear();
    profile_.WorkingDirectory.Set(c.workdir);
    if (!c.path.empty()) profile_.Path.Set(c.path);
    platform::SpawnRequest d;
    SetWorkingDirectory(d, profile_);
    EXPECT_EQ(c.want, d.working_directory);
    std::vector<std::string> want_log;
    // Both warning rows hold a value, so the optional can be dereferenced here.
    if (c.warns) {
      want_log.push_back(
          "warn|ProcessManager|Specified working directory does not exist: " +
          *c.workdir + ". Using executable's parent directory");
    }
    EXPECT_EQ(want_log, log_.Entries());
  }
}

}  // namespace
}  // namespace tovrik
