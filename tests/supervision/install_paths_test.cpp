#include "supervision/install_paths.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "testing/slashed.h"

namespace tovrik::InstallPaths {
namespace {

TEST(InstallPathsTest, PlainNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case kCases[] = {
      {"web", true},
      {"my app", true},
      {"...", true},
      {".hidden", true},
      {" ", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {"a\\b", false},
      {"../etc", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "name=\"" << c.name << "\"");
    EXPECT_EQ(c.plain, text::IsPlainName(c.name));
  }
}

TEST(InstallPathsTest, BaseAndExtractionFolders) {
  const std::string sep(1, test::kSeparator);
  struct Case {
    std::string name;
    std::optional<std::string> zip_extract_path;
    bool versioned;
    std::string base;
    std::string extract;
  };
  const Case kCases[] = {
      // Joined with the system's separator; given parts are kept as given.
      {"web", std::nullopt, true, "/srv" + sep + "web",
       "/srv" + sep + "web" + sep + "v1"},
      {"web", std::nullopt, false, "/srv" + sep + "web", "/srv" + sep + "web"},
      {"web", "/opt/apps/web", true, "/opt/apps/web",
       "/opt/apps/web" + sep + "v1"},
      // An empty ZipExtractPath is kept: version folders land in the
      // current folder.
      {"web", "", true, "", "v1"},
      {"web", "", false, "", ""},
      // With ZipExtractPath set the name never forms a folder.
      {"..", "/opt/apps/x", true, "/opt/apps/x", "/opt/apps/x" + sep + "v1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "name=" << c.name << " versioned=" << c.versioned);
    const Result<std::string> base =
        BaseFolder("/srv", c.name, c.zip_extract_path);
    ASSERT_TRUE(base.ok()) << base.error();
    EXPECT_EQ(c.base, *base);
    EXPECT_EQ(c.extract, ExtractionFolder(*base, c.versioned, "v1"));
  }
  // An absolute second part replaces the first.
  EXPECT_EQ("/abs/bin", Join("/srv/web", "/abs/bin"));
}

TEST(InstallPathsTest, RefusesNamesThatAreNotPlainWithoutZipExtractPath) {
  for (const std::string name : {"", ".", "..", "a/b", "a\\b", "../../etc"}) {
    SCOPED_TRACE(testing::Message() << "name=\"" << name << "\"");
    const Result<std::string> base = BaseFolder("/srv", name, std::nullopt);
    EXPECT_FALSE(base.ok());
    EXPECT_EQ("the profile name '" + name +
                  "' is not a plain folder name (empty, \".\", \"..\" or "
                  "holding a path separator), so it cannot name a folder in "
                  "the services root; set ZipExtractPath for it",
              base.error());
  }
}

TEST(InstallPathsTest, VersionNamesAreTheUtcTimeToTheSecond) {
  using std::chrono::system_clock;
  // 1709647629 is 50829 seconds into 5 March 2024 UTC, which is 14:07:09.
  EXPECT_EQ("20240305-140709",
            VersionName(system_clock::from_time_t(1709647629)));
  // Padded fields; the fraction of a second is dropped.
  EXPECT_EQ("20010102-030405",
            VersionName(system_clock::from_time_t(978404645) +
                        std::chrono::milliseconds(999)));
}

}  // namespace
}  // namespace tovrik::InstallPaths
