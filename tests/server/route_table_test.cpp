#include "server/route_table.h"

#include <gtest/gtest.h>

namespace tovrik::server {
namespace {

RouteTable ApiRoutes() {
  RouteTable t;
  auto add = [&](const char* method, const char* pattern, bool body = false) {
    t.Add(Route{method, pattern, body,
                [p = std::string(method) + " " + pattern](
                    const RequestContext&) { return Reply::Text(p); }});
  };
  add("GET", "/api/start/{profileName}");
  add("GET", "/api/stop/{profileName}");
  add("GET", "/api/profiles");
  add("GET", "/api/guardian/status");
  add("POST", "/api/update/{profileName}");
  add("POST", "/api/update/all");
  add("GET", "/api/ping");
  add("POST", "/api/profiles/install", true);
  add("DELETE", "/api/profiles/{profileName}");
  add("GET", "/api");
  return t;
}

TEST(RouteTableTest, SelectsByMethodAndPathWithLiteralsFirst) {
  using Kind = RouteSelection::Kind;
  struct Case {
    const char* method;
    const char* path;
    Kind kind;
    const char* pattern;  // of the selected route
    const char* value;    // the route value, "" for none
  };
  const Case kCases[] = {
      {"GET", "/api/start/web", Kind::kMatched, "/api/start/{profileName}",
       "web"},
      {"GET", "/api/start/My%20App", Kind::kMatched, "/api/start/{profileName}",
       "My App"},
      {"GET", "/api/start/", Kind::kNotFound, "", ""},
      {"GET", "/api/start", Kind::kNotFound, "", ""},
      {"GET", "/api/start/a/b", Kind::kNotFound, "", ""},
      {"POST", "/api/update/all", Kind::kMatched, "/api/update/all", ""},
      {"POST", "/api/update/ALL", Kind::kMatched, "/api/update/all", ""},
      {"POST", "/api/update/web", Kind::kMatched, "/api/update/{profileName}",
       "web"},
      {"DELETE", "/api/profiles/install", Kind::kMatched,
       "/api/profiles/{profileName}", "install"},
      {"GET", "/api/profiles/install", Kind::kMethodNotAllowed, "", ""},
      {"PUT", "/api/ping", Kind::kMethodNotAllowed, "", ""},
      {"GET", "/api/ping/", Kind::kMatched, "/api/ping", ""},
      {"GET", "/API/Ping", Kind::kMatched, "/api/ping", ""},
      {"GET", "/api", Kind::kMatched, "/api", ""},
      {"GET", "/", Kind::kNotFound, "", ""},
      {"GET", "/nothing", Kind::kNotFound, "", ""},
      {"GET", "/api/start/%zz", Kind::kMatched, "/api/start/{profileName}",
       "%zz"},
      {"GET", "/api/start/100%", Kind::kMatched, "/api/start/{profileName}",
       "100%"},
      {"GET", "/api/start/a%2", Kind::kMatched, "/api/start/{profileName}",
       "a%2"},
      {"GET", "/api/nothing/100%", Kind::kNotFound, "", ""},
  };
  RouteTable t = ApiRoutes();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.path);
    RouteSelection s = t.Select(c.method, c.path);
    ASSERT_EQ(c.kind, s.kind);
    if (c.kind != Kind::kMatched) continue;
    EXPECT_EQ(c.pattern, s.route->pattern);
    EXPECT_EQ(c.value, s.route_value.value_or(""));
  }
}

// Case and parameters after the semicolon do not matter. A +json suffix counts only under
// application/ and only with a name before the plus, so application/+json and text/x+json are
// refused.
TEST(RouteTableTest, JsonMediaTypes) {
  struct Case {
    const char* type;
    bool json;
  };
  const Case kCases[] = {
      {"application/json", true},
      {"Application/JSON; charset=utf-8", true},
      {"application/problem+json", true},
      {"application/vnd.x+JSON;v=1", true},
      {"text/json", false},
      {"text/plain", false},
      {"text/x+json", false},
      {"application/jsonx", false},
      {"application/+json", false},
      {"json", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.json, IsJsonMediaType(c.type));
  }
}

}  // namespace
}  // namespace tovrik::server
