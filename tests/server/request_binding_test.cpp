#include "server/request_binding.h"

#include <gtest/gtest.h>

#include "testing/recording_sink.h"

namespace tovrik::server {
namespace {

TEST(RequestBindingTest, BodyFailuresAnswerInTheirOrderWithTheirEvents) {
  struct Case {
    bool has_body;
    std::optional<std::string> type;
    std::string body;
    std::optional<BodyError> error;
    int status;    // 0: the record is bound
    int event_id;  // -1: no event
  };
  const std::string json = "application/json; charset=utf-8";
  const Case kCases[] = {
      {true, json, "{\"name\":\"a\"}", std::nullopt, 0, -1},
      {true, std::nullopt, "{}", std::nullopt, 415, 6},
      {true, std::string(""), "{}", std::nullopt, 415, 6},
      // The missing type is reported before a read error.
      {true, std::nullopt, "", BodyError{413, "too large"}, 415, 6},
      {true, json, "", BodyError{413, "too large"}, 413, 1},
      {true, json, "", BodyError{400, "partial message"}, 400, 1},
      {false, json, "", std::nullopt, 400, 5},
      {true, json, "null", std::nullopt, 400, 5},
      {true, json, " \r\n", std::nullopt, 400, 2},
      {true, json, "{", std::nullopt, 400, 2},
      {true, json, "[]", std::nullopt, 400, 2},
      {true, json, "{\"name\":1}", std::nullopt, 400, 2},
      {true, json, "{} {}", std::nullopt, 400, 2},
      {true, "application/json; charset=latin1", "{\"name\":\"\xE9\"}",
       std::nullopt, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "type=" << c.type.value_or("(none)") << " body=" << c.body);
    auto sink = std::make_shared<test::RecordingSink>();
    Logger log = test::RecordingLogger(sink, "tovrik.RequestBinding");
    RequestContext context;
    context.has_body = c.has_body;
    context.content_type = c.type;
    context.body = c.body;
    context.body_error = c.error;
    BodyBinding b = TryResolveBody(context, log, false);
    EXPECT_EQ(c.status == 0, b.request.has_value());
    if (c.status != 0) {
      EXPECT_EQ(c.status, b.refusal.status);
      EXPECT_EQ("", b.refusal.body);
    }
    std::vector<test::RecordedEntry> events = sink->entries();
    if (c.event_id < 0) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(LogLevel::kDebug, events[0].level);
    EXPECT_EQ(c.event_id, events[0].event_id);
  }
}

TEST(RequestBindingTest, LatinOneBodiesAreDecodedAndUnknownCharsetsRaise) {
  EXPECT_EQ("\xC3\xA9",
            DecodeBodyCharset(
                "\xE9", std::string("application/json;charset=ISO-8859-1")));
  EXPECT_EQ("\xE9",
            DecodeBodyCharset(
                "\xE9", std::string("application/json; charset=\"UTF-8\"")));
  EXPECT_THROW(
      DecodeBodyCharset("{}", std::string("application/json; charset=klingon")),
      std::invalid_argument);
}

TEST(RequestBindingTest, SwitchOnRaisesTheBadRequests) {
  auto sink = std::make_shared<test::RecordingSink>();
  Logger log = test::RecordingLogger(sink, "tovrik.RequestBinding");
  RequestContext no_body;
  try {
    (void)TryResolveBody(no_body, log, true);
    FAIL() << "no error raised";
  } catch (const BadRequestError& e) {
    EXPECT_EQ(400, e.status());
    EXPECT_EQ(
        std::string(
            "Implicit body inferred for parameter \"request\" but no body was "
            "provided. Did you mean to use a Service instead?"),
        e.what());
  }
  RequestContext untyped;
  untyped.has_body = true;
  untyped.body = "{}";
  try {
    (void)TryResolveBody(untyped, log, true);
    FAIL() << "no error raised";
  } catch (const BadRequestError& e) {
    EXPECT_EQ(415, e.status());
    EXPECT_EQ(std::string("Expected a supported JSON media type but got \"\"."),
              e.what());
  }
  EXPECT_TRUE(sink->entries().empty());
}

TEST(RequestBindingTest, UpdateBindersHandOverTheRouteValueTableAndLogger) {
  // Given the two update binders, their POST routes wait on the worker pool,
  // declare no body, and pass the segment unchanged, the host's table and
  // its "Program" logger; a body sent along is never looked at.
  auto sink = std::make_shared<test::RecordingSink>();
  // The trace level lets even the lowest log line reach the sink, which gives the closing check
  // for no entries its force.
  auto logging = std::make_shared<const LoggerFactory>(sink, LogLevel::kTrace);
  // The handlers compare this table by address, so a binder that passed on a copy would yield "?"
  // in place of "table".
  auto table = std::make_shared<const ProcessProfiles>();
  HostServices host{table, logging, logging->CreateLogger("Program"), false};
  RouteTable routes;
  std::vector<std::string> calls;
  MapPost2(routes, host, "/api/update/{profileName}",
           [&](const std::string& name, const ProcessProfiles& profiles,
               const Logger& log) {
             calls.push_back("one " + name +
                             (&profiles == table.get() ? " table " : " ? ") +
                             log.category());
             return Reply::Text("one");
           });
  MapPost3(routes, host, "/api/update/all",
           [&](const ProcessProfiles& profiles, const Logger& log) {
             calls.push_back(std::string("all") +
                             (&profiles == table.get() ? " table " : " ? ") +
                             log.category());
             return Reply::Text("all");
           });
  ASSERT_EQ(2u, routes.routes().size());
  RequestContext context;
  // Mixed case and outer blanks would reveal trimming or case folding. The expected "one  WeB
  // table Program" has doubled spaces because the value's own blanks meet those of the surrounding
  // text.
  context.route_value = " WeB ";
  context.has_body = true;
  // This type and body would both be refused by JSON binding, so status 200 shows that they are
  // ignored.
  context.content_type = "text/plain";
  context.body = "not json";
  for (const Route& route : routes.routes()) {
    SCOPED_TRACE(route.pattern);
    EXPECT_EQ("POST", route.method);
    EXPECT_FALSE(route.reads_json_body);
    EXPECT_TRUE(route.may_block);
    EXPECT_EQ(200, route.handler(context).status);
  }
  // Handlers run in the order their routes were added, so the single update comes first.
  EXPECT_EQ((std::vector<std::string>{"one  WeB  table Program",
                                      "all table Program"}),
            calls);
  EXPECT_TRUE(sink->entries().empty());
}

}  // namespace
}  // namespace tovrik::server
