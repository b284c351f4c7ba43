#include "server/request_gate.h"

#include <gtest/gtest.h>

namespace tovrik::server {
namespace {

using Action = GateDecision::Action;

TEST(RequestGateTest, DecidesFromTheHeaderAlone) {
  RouteTable routes;
  routes.Add({"GET", "/api/ping", false, nullptr});
  routes.Add({"POST", "/api/profiles/install", true, nullptr});
  routes.Add({"DELETE", "/api/profiles/{profileName}", false, nullptr});
  struct Case {
    const char* method;
    const char* target;
    std::optional<uint64_t> length;
    bool chunked;
    std::optional<std::string> type;
    Action action;
    int status;
    bool close;
    std::optional<int> body_error;
  };
  const std::string json = "application/json";
  const Case kCases[] = {
      {"GET",
       "/api/ping?x=1",
       std::nullopt,
       false,
       std::nullopt,
       Action::kDispatch,
       0,
       false,
       {}},
      // A body is never read for a route that takes none, however large.
      {"GET",
       "/api/ping",
       2000000,
       false,
       std::nullopt,
       Action::kDispatch,
       0,
       true,
       {}},
      {"GET",
       "/api/nothing",
       2000000,
       false,
       std::nullopt,
       Action::kRefuse,
       404,
       true,
       {}},
      {"PUT",
       "/api/ping",
       std::nullopt,
       false,
       std::nullopt,
       Action::kRefuse,
       405,
       false,
       {}},
      {"POST",
       "/api/profiles/install",
       2,
       false,
       std::string("text/plain"),
       Action::kRefuse,
       415,
       true,
       {}},
      {"POST",
       "/api/profiles/install",
       2000000,
       false,
       std::string("text/plain"),
       Action::kRefuse,
       415,
       true,
       {}},
      {"POST",
       "/api/profiles/install",
       2,
       false,
       json,
       Action::kReadBody,
       0,
       false,
       {}},
      {"POST",
       "/api/profiles/install",
       std::nullopt,
       true,
       json,
       Action::kReadBody,
       0,
       false,
       {}},
      {"POST",
       "/api/profiles/install",
       0,
       false,
       json,
       Action::kDispatch,
       0,
       false,
       {}},
      {"POST", "/api/profiles/install", 2000000, false, json, Action::kDispatch,
       0, true, 413},
      // No type: the binding answers (415), without the body being read.
      {"POST", "/api/profiles/install", 2000000, false, std::nullopt,
       Action::kDispatch, 0, true, 413},
      {"POST",
       "/api/profiles/install",
       5,
       false,
       std::string(""),
       Action::kReadBody,
       0,
       false,
       {}},
      {"DELETE",
       "/api/profiles/install",
       std::nullopt,
       false,
       std::nullopt,
       Action::kDispatch,
       0,
       false,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.target << " length "
                                    << c.length.value_or(0) << " type "
                                    << c.type.value_or("(none)"));
    RequestHeader h;
    h.method = c.method;
    h.target = c.target;
    h.content_length = c.length;
    h.chunked = c.chunked;
    h.content_type = c.type;
    GateDecision d = DecideOnHeader(routes, h, 1024 * 1024);
    EXPECT_EQ(c.action, d.action);
    EXPECT_EQ(c.status, d.status);
    EXPECT_EQ(c.close, d.close_after_reply);
    EXPECT_EQ(c.body_error,
              d.context.body_error
                  ? std::optional<int>(d.context.body_error->status)
                  : std::nullopt);
  }
}

}  // namespace
}  // namespace tovrik::server
