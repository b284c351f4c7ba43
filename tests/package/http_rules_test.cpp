#include "package/http_rules.h"

#include <gtest/gtest.h>

namespace tovrik::HttpDownload {
namespace {

// A Location leads where a browser would go from the URL that sent it,
// and only to another HTTP(S) URL.
TEST(HttpRulesTest, RedirectTargetsResolveAgainstTheCurrentUrl) {
  struct Case {
    const char* location;
    std::optional<std::string> want;
  };
  const char kBase[] = "http://127.0.0.1:81/a/b.zip?x=1";
  const Case kCases[] = {
      {"/c.zip", "http://127.0.0.1:81/c.zip"},
      {"c.zip", "http://127.0.0.1:81/a/c.zip"},
      {"../c", "http://127.0.0.1:81/c"},
      {"?y=2", "http://127.0.0.1:81/a/b.zip?y=2"},
      {"/d.zip#part", "http://127.0.0.1:81/d.zip"},
      {"https://example.org/z", "https://example.org/z"},
      {"//mirror.example/p", "http://mirror.example/p"},
      {"HTTP://Example.org/Z", "HTTP://Example.org/Z"},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://127.0.0.1/x.zip", std::nullopt},
      {"http:///x.zip", std::nullopt},
      {"a b", std::nullopt},  // not a URI reference
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(c.want, RedirectTarget(kBase, c.location));
  }
}

}  // namespace
}  // namespace tovrik::HttpDownload
