// What WinHTTP's failures read as: a description and the WinHTTP code, also
// where winhttp.dll carries no message text (Wine).

#include <gtest/gtest.h>

#include "package/http_download.h"
#include "package/memory_sink.h"
#include "testing/http_test_server.h"

namespace tovrik::HttpDownload {
namespace {

TEST(HttpDownloadWin32Test, AClosedPortIsDescribedWithItsCode) {
  std::string url;
  {
    test::HttpTestServer gone;
    url = gone.Url("/x.zip");
  }
  test::MemorySink sink;
  GetResult got = Get(url, sink);
  EXPECT_EQ(Failure::kRequest, got.failure);
  const std::string kCode = " (WinHTTP error 12029)";
  EXPECT_TRUE(got.error.ends_with(kCode)) << got.error;
  EXPECT_GT(got.error.size(), kCode.size()) << got.error;
}

}  // namespace
}  // namespace tovrik::HttpDownload
