/*
 * Drives Get against loopback HTTP servers and checks three records of each download: the returned
 * result, what the MemorySink was handed, and the requests the server saw. A test registers its
 * routes first, then calls Get with a fresh sink and compares. Two kinds of failure are told apart
 * throughout: kRequest for a refused connection, a deciding status outside 2xx or a bad redirect,
 * and kOther for an unusable URL, the header time limit or a sink that fails. The sink's begins
 * count shows whether a body was ever opened.
 */
#include "package/http_download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "package/memory_sink.h"
#include "testing/http_test_server.h"
#include "testing/scoped_environment.h"

namespace tovrik::HttpDownload {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::MemorySink;

// The loopback servers here are reached directly, whatever proxy the
// caller of the tests has set.
class HttpDownloadTest : public ::testing::Test {
 protected:
  // env_ is already constructed when this body runs, so the variables are gone before the test
  // body makes its first request.
  HttpDownloadTest() { env_.ClearProxies(); }
  test::ScopedEnvironment env_;
};

// Sets only the body; the other fields keep their defaults, which the tests rely on for status 200
// and a sent length.
test::HttpTestResponse Body(std::string body) {
  test::HttpTestResponse r;
  r.body = std::move(body);
  return r;
}

TEST_F(HttpDownloadTest, FollowsRedirectChainsAndSendsTheUserAgent) {
  test::HttpTestServer server;
  server.Redirect("/start.zip", "/middle", 302);
  // An absolute Location between two relative ones, so the chain needs both forms resolved.
  server.Redirect("/middle", server.Url("/last"), 301);
  server.Redirect("/last", "/data.bin", 307);
  server.Route("/data.bin", Body(std::string(100'000, 'z')));

  MemorySink sink;
  GetResult got = Get(server.Url("/start.zip?x=1"), sink);
  ASSERT_EQ(Failure::kNone, got.failure) << got.error;
  EXPECT_EQ(200, got.status);
  // Four responses arrive but only the last one may open the sink.
  EXPECT_EQ(1, sink.begins);
  EXPECT_EQ(100'000, sink.length);
  EXPECT_EQ(std::string(100'000, 'z'), sink.body);  // no redirect body in it
  EXPECT_LE(sink.largest_piece, kReceiveBufferSize);

  std::vector<test::HttpTestRequest> seen = server.Requests();
  // The first request plus three redirects. The query goes out with the first request only, since
  // no Location repeats it.
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ("/start.zip?x=1", seen[0].target);
  EXPECT_EQ("/data.bin", seen[3].target);
  for (const test::HttpTestRequest& r : seen) {
    EXPECT_EQ("GET", r.method);
    EXPECT_EQ("tovrik/1.0", r.Header("user-agent")) << r.target;
  }
}

TEST_F(HttpDownloadTest, StopsAfterFiftyRedirects) {
  test::HttpTestServer server;
  // The route leads to itself, so only the client's own limit can end the download.
  server.Redirect("/loop", "/loop");
  MemorySink sink;
  GetResult got = Get(server.Url("/loop"), sink);
  EXPECT_EQ(Failure::kRequest, got.failure);
  EXPECT_NE(std::string::npos, got.error.find("redirects")) << got.error;
  EXPECT_EQ(0, sink.begins);
  EXPECT_EQ(51u, server.Requests().size());  // the first and 50 redirects
}

TEST_F(HttpDownloadTest, StatusesOutsideTwoHundredsAreRequestErrors) {
  struct Case {
    int status;
    bool location;      // the response names /elsewhere
    long final_status;  // of the response that decides
    std::string error;  // empty: success
    std::string body;
  };
  // An empty error marks success and decides the expected failure kind and the number of Begin
  // calls. With 304 and a Location, the status checked is the 200 of /elsewhere, not the 304.
  const Case kCases[] = {
      {404, false, 404, "the server answered 404 Not Found", ""},
      {500, false, 500, "the server answered 500 Internal Server Error", ""},
      {302, false, 302, "the server answered 302 Found", ""},  // no Location
      {304, false, 304, "the server answered 304 Status", ""},
      {304, true, 200, "", "followed"},  // libcurl follows any 3xx Location
      {204, false, 204, "", ""},
  };
  test::HttpTestServer server;
  server.Route("/elsewhere", Body("followed"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status);
    // A 204 response carries no body. The others send "page", which would show up in the sink if
    // an error body were passed on.
    test::HttpTestResponse response = Body(c.status == 204 ? "" : "page");
    response.status = c.status;
    if (c.location) response.headers = {{"Location", "/elsewhere"}};
    // The same path is registered anew in each round, so the latest response has to replace the
    // one before.
    server.Route("/s", response);
    MemorySink sink;
    GetResult got = Get(server.Url("/s"), sink);
    EXPECT_EQ(c.final_status, got.status);
    EXPECT_EQ(c.error, got.error);
    EXPECT_EQ(c.error.empty() ? Failure::kNone : Failure::kRequest,
              got.failure);
    // Even the bodiless 204 calls Begin once; success with no bytes still opens the sink.
    EXPECT_EQ(c.error.empty() ? 1 : 0, sink.begins);
    EXPECT_EQ(c.body, sink.body);  // an error page never reaches the sink
  }
}

TEST_F(HttpDownloadTest, OnlyAbsoluteHttpUrlsAreFetched) {
  test::HttpTestServer server;
  for (const std::string url :
       {"ftp://127.0.0.1/x.zip", "file:///etc/passwd", "releases/x.zip", "",
        "http:///x.zip", "gopher://127.0.0.1:70/x"}) {
    SCOPED_TRACE("url=" + url);
    MemorySink sink;
    GetResult got = Get(url, sink);
    EXPECT_EQ(Failure::kOther, got.failure);
    EXPECT_EQ("'" + url + "' is not an absolute HTTP or HTTPS URL", got.error);
    EXPECT_EQ(0, sink.begins);
  }
  // A redirect does not lead elsewhere either.
  server.Redirect("/away", "file:///etc/passwd");
  MemorySink sink;
  GetResult got = Get(server.Url("/away"), sink);
  EXPECT_EQ(Failure::kRequest, got.failure);
  EXPECT_EQ(0, sink.begins);
  EXPECT_EQ("", sink.body);
}

TEST_F(HttpDownloadTest, ConnectionFailureIsARequestError) {
  std::string url;
  {
    // The server ends with this block, leaving url with a port that nothing listens on.
    test::HttpTestServer gone;
    url = gone.Url("/x.zip");
  }
  MemorySink sink;
  GetResult got = Get(url, sink);
  EXPECT_EQ(Failure::kRequest, got.failure);
  EXPECT_FALSE(got.error.empty());
  // No response arrived, so there is no status to report.
  EXPECT_EQ(0, got.status);
}

TEST_F(HttpDownloadTest, StallBeforeHeadersIsCutOffByTheLimit) {
  test::HttpTestServer server;
  test::HttpTestResponse stall;
  stall.stall = true;
  server.Route("/stall.zip", stall);
  MemorySink sink;
  const auto start = steady_clock::now();
  GetResult got = Get(server.Url("/stall.zip"), sink, milliseconds(1000));
  const auto took = steady_clock::now() - start;
  EXPECT_EQ(Failure::kOther, got.failure);
  EXPECT_EQ("no response headers within the time limit of 1 second", got.error);
  // The lower bound shows that the limit was waited out, the upper one that Get did not go on
  // waiting for the server.
  EXPECT_GE(took, milliseconds(1000));
  EXPECT_LT(took, milliseconds(6000));
  EXPECT_EQ(0, sink.begins);
}

TEST_F(HttpDownloadTest, SlowBodyHasNoTimeLimit) {
  // Headers at once, then a body that takes well over the limit.
  test::HttpTestServer server;
  test::HttpTestResponse slow = Body(std::string(6000, 's'));
  // Six pieces of 1000 bytes, 400 ms apart, take about two seconds, twice the limit given to Get.
  // It passes only if the limit stops counting once the headers are in.
  slow.piece_bytes = 1000;
  slow.piece_delay = milliseconds(400);
  server.Route("/slow.zip", slow);
  MemorySink sink;
  GetResult got = Get(server.Url("/slow.zip"), sink, milliseconds(1000));
  ASSERT_EQ(Failure::kNone, got.failure) << got.error;
  EXPECT_EQ(std::string(6000, 's'), sink.body);
}

TEST_F(HttpDownloadTest, BodyWithoutLengthAndSinkFailures) {
  test::HttpTestServer server;
  test::HttpTestResponse unsized = Body("until the end");
  unsized.send_length = false;
  server.Route("/unsized", unsized);
  server.Route("/sized", Body(std::string(20'000, 'q')));

  MemorySink plain;
  EXPECT_EQ(Failure::kNone, Get(server.Url("/unsized"), plain).failure);
  // -1 stands for an unknown length. MemorySink starts at -2, so this also proves that Begin was
  // called.
  EXPECT_EQ(-1, plain.length);
  EXPECT_EQ("until the end", plain.body);

  MemorySink refuses_open;
  refuses_open.fail_begin = "cannot open";
  GetResult got = Get(server.Url("/sized"), refuses_open);
  EXPECT_EQ(Failure::kOther, got.failure);
  // The sink's own text comes back unchanged as the download's error.
  EXPECT_EQ("cannot open", got.error);
  EXPECT_EQ("", refuses_open.body);

  MemorySink refuses_write;
  refuses_write.fail_write = "disk full";
  got = Get(server.Url("/sized"), refuses_write);
  EXPECT_EQ(Failure::kOther, got.failure);
  EXPECT_EQ("disk full", got.error);
  // MemorySink keeps a piece before it reports the failure, so the body may hold the first piece
  // but not more than one buffer.
  EXPECT_LE(refuses_write.body.size(), kReceiveBufferSize);  // stopped at once
}

}  // namespace
}  // namespace tovrik::HttpDownload
