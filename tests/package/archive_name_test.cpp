#include "package/archive_name.h"

#include <gtest/gtest.h>

namespace tovrik::ArchiveName {
namespace {

TEST(ArchiveNameTest, NameFollowsTheLastSeparatorOfTheDecodedPath) {
  struct Case {
    std::string_view url;
    std::string_view want;
  };
  const Case kCases[] = {
      {"https://example.com/releases/app-1.2.zip", "app-1.2.zip"},
      {"https://example.com/releases/latest", "latest"},  // no extension added
      {"https://example.com/a/app.zip?token=abc&v=2#top", "app.zip"},
      {"HTTP://example.com/a/my%20app%2B1.zip", "my app+1.zip"},
      {"https://example.com/releases/", "web.zip"},
      {"https://example.com", "web.zip"},
      {"https://example.com/%20%20", "web.zip"},  // blank
      {"https://example.com/?file=app.zip", "web.zip"},
      // A decoded separator or dot segment never leaves the services root.
      {"https://example.com/a%2F..%2Fevil.zip", "evil.zip"},
      {"https://example.com/a%5Cevil.zip", "evil.zip"},
      {"https://example.com/pkg/..", "web.zip"},
      {"https://example.com/%2E%2E", "web.zip"},
      {"https://example.com/pkg/.", "web.zip"},
      {"https://example.com/bad%00.zip", "web.zip"},
      {"https://example.com/../app.zip", "app.zip"},
      // Any absolute URL names an archive; the client refuses other schemes.
      {"ftp://example.com/pub/tool.zip", "tool.zip"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "url=" << c.url);
    const Result<std::string> result = FromUrl(c.url, "web");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(c.want, *result);
  }
}

TEST(ArchiveNameTest, RefusesRelativeUrlsAndUnsafeFallbackNames) {
  struct Case {
    std::string_view url;
    std::string profile;
    std::string_view error;
  };
  const Case kCases[] = {
      {"releases/app.zip", "web",
       "'releases/app.zip' is not an absolute URL: mismatch"},
      {"", "web", "'' is not an absolute URL: mismatch"},
      {"https://example.com/", "../up",
       "the URL names no archive file and the profile name '../up' is not a "
       "plain file name"},
      {"https://example.com/", "",
       "the URL names no archive file and the profile name '' is not a plain "
       "file name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "url=" << c.url << " name=" << c.profile);
    const Result<std::string> result = FromUrl(c.url, c.profile);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(c.error, result.error());
  }
  // An unsafe profile name is fine when the URL itself names the file.
  const Result<std::string> named =
      FromUrl("https://example.com/app.zip", "../up");
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ("app.zip", *named);
}

}  // namespace
}  // namespace tovrik::ArchiveName
