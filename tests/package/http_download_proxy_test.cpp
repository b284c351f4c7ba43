// Proxies of package downloads: the client takes them from the proxy
// variables of the environment as libcurl's own lookup does (per scheme,
// lower case first, HTTP_PROXY never, no_proxy excluding hosts), with a
// test server as the proxy.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "package/http_download.h"
#include "package/memory_sink.h"
#include "testing/http_test_server.h"
#include "testing/scoped_environment.h"

namespace tovrik::HttpDownload {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Sets the proxy variables of a case for the test and puts back what the
// process had.
class ProxyEnvironment : public test::ScopedEnvironment {
 public:
  // Only `env` set, every other proxy variable unset.
  void Use(const Env& env) {
    ClearProxies();
    for (const auto& [name, value] : env) Set(name, value);
  }
};

// A port nothing listens on.
std::string ClosedPortUrl() {
  test::HttpTestServer gone;
  return gone.Url("");
}

test::HttpTestResponse Body(std::string body) {
  test::HttpTestResponse r;
  r.body = std::move(body);
  return r;
}

// Given proxy variables, a download goes to the proxy named for its
// scheme, or straight to the server; "P" stands for the proxy's URL and
// "dead" for one that cannot be reached. An HTTPS download through the
// proxy shows as a CONNECT for the server's host and port.
TEST(HttpDownloadProxyTest, PicksTheProxyFromTheEnvironment) {
  ProxyEnvironment environment;
  test::HttpTestServer origin;
  test::HttpTestServer proxy;
  const std::string url = origin.Url("/pkg.zip");
  origin.Route("/pkg.zip", Body("direct"));
  proxy.Route(url, Body("via proxy"));
  const std::string dead = ClosedPortUrl();
  const std::string tls_host = dead.substr(dead.find("//") + 2);
  struct Case {
    const char* what;
    Env env;
    bool https;
    bool proxied;
  };
  const Case kCases[] = {
      {"none", {}, false, false},
      {"http_proxy", {{"http_proxy", "P"}}, false, true},
      {"HTTP_PROXY is never read", {{"HTTP_PROXY", "P"}}, false, false},
      {"all_proxy", {{"all_proxy", "P"}}, false, true},
      {"ALL_PROXY", {{"ALL_PROXY", "P"}}, false, true},
      {"scheme first",
       {{"http_proxy", "P"}, {"all_proxy", "dead"}},
       false,
       true},
      {"empty is unset", {{"http_proxy", ""}, {"all_proxy", "P"}}, false, true},
      {"https_proxy is not for http", {{"https_proxy", "P"}}, false, false},
      {"no_proxy",
       {{"http_proxy", "P"}, {"no_proxy", "127.0.0.1"}},
       false,
       false},
      {"NO_PROXY",
       {{"http_proxy", "P"}, {"NO_PROXY", "127.0.0.1"}},
       false,
       false},
      {"no_proxy first",
       {{"http_proxy", "P"},
        {"no_proxy", "example.invalid"},
        {"NO_PROXY", "127.0.0.1"}},
       false,
       true},
      {"no_proxy *", {{"all_proxy", "P"}, {"no_proxy", "*"}}, false, false},
      {"https_proxy", {{"https_proxy", "P"}}, true, true},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "P"}}, true, true},
      {"https_proxy first",
       {{"https_proxy", "P"}, {"HTTPS_PROXY", "dead"}},
       true,
       true},
      {"all_proxy for https", {{"all_proxy", "P"}}, true, true},
      {"http_proxy is not for https", {{"http_proxy", "P"}}, true, false},
      {"no_proxy for https",
       {{"https_proxy", "P"}, {"no_proxy", "127.0.0.1"}},
       true,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Env env = c.env;
    for (auto& [name, value] : env) {
      if (value == "P") value = proxy.Url("");
      if (value == "dead") value = dead;
    }
    environment.Use(env);
    const size_t seen_before = proxy.Requests().size();
    test::MemorySink sink;
    GetResult got =
        Get(c.https ? "https://" + tls_host + "/pkg.zip" : url, sink);
    std::vector<test::HttpTestRequest> seen = proxy.Requests();
    ASSERT_EQ(c.proxied ? seen_before + 1 : seen_before, seen.size())
        << got.error;
    if (c.https) {
      // Straight to a closed port, or a tunnel the proxy refuses.
      EXPECT_EQ(Failure::kRequest, got.failure);
      if (c.proxied) {
        EXPECT_EQ("CONNECT", seen.back().method);
        EXPECT_EQ(tls_host, seen.back().target);
      }
    } else {
      ASSERT_EQ(Failure::kNone, got.failure) << got.error;
      EXPECT_EQ(c.proxied ? "via proxy" : "direct", sink.body);
      if (c.proxied) {
        EXPECT_EQ(url, seen.back().target);
      }
    }
  }
}

// Each hop of a redirect takes the proxy of its own scheme: an HTTP page
// that sends the client to HTTPS goes direct, the HTTPS hop through
// https_proxy.
TEST(HttpDownloadProxyTest, EachRedirectHopTakesItsOwnSchemesProxy) {
  ProxyEnvironment environment;
  test::HttpTestServer origin;
  test::HttpTestServer proxy;
  environment.Use({{"https_proxy", proxy.Url("")}});
  origin.Redirect("/start", "https://tovrik-secure.invalid/pkg.zip");
  test::MemorySink sink;
  GetResult got = Get(origin.Url("/start"), sink);
  EXPECT_EQ(Failure::kRequest, got.failure);  // the proxy refuses the tunnel
  ASSERT_EQ(1u, origin.Requests().size());
  EXPECT_EQ("/start", origin.Requests()[0].target);
  std::vector<test::HttpTestRequest> seen = proxy.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("CONNECT", seen[0].method);
  EXPECT_EQ("tovrik-secure.invalid:443", seen[0].target);
}

}  // namespace
}  // namespace tovrik::HttpDownload
