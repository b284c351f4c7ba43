#include "api/install_profile_request_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace tovrik {
namespace {

using Env = RequestEnvironmentMap;
using Pair = std::pair<const char*, std::optional<std::string>>;

// An empty list gives a present but empty map, which the tests keep apart from std::nullopt, a
// request without the member.
std::optional<Env> MakeEnv(std::initializer_list<Pair> entries) {
  Env env;
  for (const auto& [key, value] : entries) env.Set(key, value);
  return env;
}

// The first five parameters share a type, so a swapped pair still compiles. One left out means the
// member is absent, which differs from an empty string.
InstallProfileRequest Request(OptionalText name, OptionalText path = {},
                              OptionalText arguments = {},
                              OptionalText working_directory = {},
                              OptionalText kill_pattern = {},
                              std::optional<Env> env = {}) {
  return InstallProfileRequest(
      std::move(name), std::move(path), std::move(arguments),
      std::move(working_directory), std::move(kill_pattern), std::move(env));
}

const InstallProfileRequest kEmpty = Request(std::nullopt);

// Puts outcome and error text in one string, so a single comparison covers both. It says nothing
// of a request's content, which needs a comparison of its own.
std::string Describe(const InstallProfileRequestReadResult& r) {
  switch (r.outcome) {
    case RequestReadOutcome::kRequest:
      return "request";
    case RequestReadOutcome::kNull:
      return "null";
    case RequestReadOutcome::kJsonError:
      return "error: " + r.error;
  }
  return "?";
}

TEST(InstallProfileRequestReaderTest, ReadsObjectsByTheMemberRules) {
  struct Case {
    std::string body;
    InstallProfileRequest want;
  };
  const Case kCases[] = {
      {"{}", kEmpty},
      {R"({"name":"web","path":"/bin/web","arguments":"-v",)"
       R"("workingDirectory":"/srv","killPattern":"web/x",)"
       R"("environmentVariables":{"PORT":"80"}})",
       Request("web", "/bin/web", "-v", "/srv", "web/x",
               MakeEnv({{"PORT", "80"}}))},
      {R"({"NAME":"web","Path":"/p","KILLPATTERN":"k","workingdirectory":"w"})",
       Request("web", "/p", std::nullopt, "w", "k")},
      {R"({"name":"first","name":"second"})", Request("second")},
      {R"({"name":"a","NAME":null})", kEmpty},
      {R"({"arguments":""})", Request(std::nullopt, std::nullopt, "")},
      {R"({"name":null,"path":null,"environmentVariables":null})", kEmpty},
      {R"({"environmentVariables":{}})",
       Request(std::nullopt, {}, {}, {}, {}, MakeEnv({}))},
      {R"({"environmentVariables":{"A":"1","a":"2","A":"3","B":null}})",
       Request(std::nullopt, {}, {}, {}, {},
               MakeEnv({{"A", "3"}, {"a", "2"}, {"B", std::nullopt}}))},
      {R"({"environmentVariables":{"X":"1"},"ENVIRONMENTVARIABLES":{"Y":""}})",
       Request(std::nullopt, {}, {}, {}, {}, MakeEnv({{"Y", ""}}))},
      {R"({"environmentVariables":{"X":"1"},"environmentVariables":null})",
       kEmpty},
      {R"({"extra":{"a":[1,2.5,-3e400,true,null,{"b":[[{}]]}]},"name":"web",)"
       R"("more":[[],{}],"n":123456789012345678901234567890,"f":false})",
       Request("web")},
      {R"({"nam":"x","names":"y","name ":"z","n\u0061me":"web"})",
       Request("web")},
      {R"({"name":"a\"b\\c\/d\n\u00e9\ud83d\ude00"})",
       Request("a\"b\\c/d\n\u00E9\U0001F600")},
      {"{\"name\":\"caf\xC3\xA9\"}", Request("caf\u00E9")},
      {" \t\r\n{ \"name\" : \"web\" } \r\n", Request("web")},
      {"\xEF\xBB\xBF{\"name\":\"bom\"}", Request("bom")},
      {"{\"x\":" + std::string(63, '[') + std::string(63, ']') + "}", kEmpty},
      // Lone surrogate escapes are grammatical JSON: skipped with the rest.
      {R"({"name":"x","skip":"\ud800"})", Request("x")},
      {R"({"skip":"a\udc00b","name":"x"})", Request("x")},
      {R"({"s":["\ud800\u0041","\udbff\ud83d\ude00",{"\udfff":"\ud800\\"}],)"
       R"("name":"x"})",
       Request("x")},
      {R"({"\ud800":"\udc00","name":"x","\udc00x":{"\ud800":null}})",
       Request("x")},
      {R"({"s":{"t":"\ud800"},"path":"/p","u":[1,"\ud800"],"name":"\u00e9"})",
       Request("\u00E9", "/p")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "body=" << c.body);
    const auto result = InstallProfileRequestReader::Read(c.body);
    ASSERT_EQ(RequestReadOutcome::kRequest, result.outcome) << Describe(result);
    EXPECT_TRUE(result.error.empty());
    ASSERT_TRUE(result.request.has_value());
    EXPECT_TRUE(c.want == *result.request);
  }
}

TEST(InstallProfileRequestReaderTest, TellsTheLiteralNullApart) {
  // Surrounding whitespace and a byte order mark do not change the outcome, and null carries
  // neither a request nor an error.
  for (std::string_view body : {"null", " null \n", "\xEF\xBB\xBFnull"}) {
    SCOPED_TRACE(testing::Message() << "body=" << body);
    const auto result = InstallProfileRequestReader::Read(body);
    EXPECT_EQ(RequestReadOutcome::kNull, result.outcome) << Describe(result);
    EXPECT_FALSE(result.request.has_value());
    EXPECT_TRUE(result.error.empty());
  }
}

TEST(InstallProfileRequestReaderTest, RejectsBodiesThatBreakTheRules) {
  const std::string kNotObject = "the JSON value must be an object";
  const std::string kSyntax = "malformed JSON: syntax error";
  const std::string kAfter = "text after the JSON value";
  const std::string kEnvValue =
      "the values of \"environmentVariables\" must be strings or null";
  struct Case {
    std::string body;
    std::string want_error;
  };
  const Case kCases[] = {
      {"", "the body is empty"},
      {" \r\n\t", "the body is empty"},
      {"\xEF\xBB\xBF", "the body is empty"},
      {"\xEF\xBB", kSyntax},
      {"[]", kNotObject},
      {R"("web")", kNotObject},
      {"42", kNotObject},
      {"true", kNotObject},
      {"{", "incomplete JSON"},
      {R"({"name":"web")", "incomplete JSON"},
      {R"({"name":"web",})", kSyntax},
      {R"({"extra":[1,]})", kSyntax},
      {R"({"name":"web"/*c*/})", kSyntax},
      {"{\"name\":\"web\"}//c", kAfter},
      {"{}{}", kAfter},
      {"{} x", kAfter},
      {"null null", kAfter},
      {R"({'name':'web'})", kSyntax},
      {R"({"name":42})", "\"name\" must be a string or null"},
      {R"({"Path":true})", "\"path\" must be a string or null"},
      {R"({"arguments":{}})", "\"arguments\" must be a string or null"},
      {R"({"workingDirectory":["x"]})",
       "\"workingDirectory\" must be a string or null"},
      {R"({"killPattern":1.5})", "\"killPattern\" must be a string or null"},
      {R"({"environmentVariables":"A=1"})",
       "\"environmentVariables\" must be an object or null"},
      {R"({"environmentVariables":[]})",
       "\"environmentVariables\" must be an object or null"},
      {R"({"environmentVariables":{"A":1}})", kEnvValue},
      {R"({"environmentVariables":{"A":false}})", kEnvValue},
      {R"({"environmentVariables":{"A":{}}})", kEnvValue},
      {R"({"environmentVariables":{"A":["x"]}})", kEnvValue},
      {"{\"name\":\"\xC3\x28\"}", kSyntax},
      {R"({"name":"\ud800"})", kSyntax},
      {R"({"name":"\udc00"})", "malformed JSON: illegal trailing surrogate"},
      // A read member keeps refusing them, also after a skipped one.
      {R"({"skip":"\ud800","path":"\ud800"})", kSyntax},
      {R"({"killPattern":"a\ud800\u0041"})",
       "malformed JSON: illegal trailing surrogate"},
      {R"({"environmentVariables":{"\ud800":"v"}})", kSyntax},
      {R"({"environmentVariables":{"A":"\ud800"}})", kSyntax},
      {R"({"environmentVariables":"\ud800"})", kSyntax},
      {R"("\ud800")", kSyntax},
      {R"({"s":"\ud800)", "incomplete JSON"},
      {"{\"x\":" + std::string(64, '[') + std::string(64, ']') + "}",
       "JSON nested deeper than 64 levels"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "body=" << c.body);
    const auto result = InstallProfileRequestReader::Read(c.body);
    EXPECT_EQ(RequestReadOutcome::kJsonError, result.outcome);
    EXPECT_EQ(c.want_error, result.error);
    EXPECT_FALSE(result.request.has_value());
  }
}

// The outcome of feeding `body` in the pieces that `cuts` mark.
InstallProfileRequestReadResult ReadInPieces(
    std::string_view body, std::initializer_list<size_t> cuts) {
  InstallProfileRequestReader reader;
  // Cuts must ascend and stay within the body: a smaller one would make cut - start wrap, and
  // substr throws when start is past the end. For a 4-byte body and cut 1, the pieces are byte 0
  // and bytes 1 to 3.
  size_t start = 0;
  for (size_t cut : cuts) {
    (void)reader.Write(body.substr(start, cut - start));
    start = cut;
  }
  (void)reader.Write(body.substr(start));
  return reader.Finish();
}

TEST(InstallProfileRequestReaderTest, PiecesGiveTheSameOutcomeAsTheWhole) {
  // Given bodies cut at every byte, and fed one byte at a time, the outcome
  // matches reading the whole body.
  const std::string_view kBodies[] = {
      "\xEF\xBB\xBF{\"NAME\":\"w\\u00e9b\",\"environmentVariables\":"
      "{\"A\":\"1\",\"a\":null,\"A\":\"2\"}}",
      R"({"skip":{"a":[1,2.5e3,true]},"path":"/p"}  )",
      "null",
      " {}{}",
      "{\"name\":12}",
      "\xEF\xBB",
      "{\"x\":[",
      "123",
      "{} ",
      "{\"name\":\"x\"} y",
      // A misplaced string that is also broken: the syntax error, however
      // the body is cut.
      "\"w\xF3\xFF\xFF\xFFneb\"",
      "{\"environmentVariables\":\"ab\xFF\"}",
      R"({"s":["\ud800\u0041","\ud83d\ude00","\udc00"],"name":"\ud83d\ude00"})",
      R"({"name":"\ud800"})",
  };
  for (std::string_view body : kBodies) {
    const auto whole = InstallProfileRequestReader::Read(body);
    for (size_t cut = 0; cut <= body.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "body=" << body << " cut=" << cut);
      const auto split = ReadInPieces(body, {cut});
      ASSERT_EQ(Describe(whole), Describe(split));
      ASSERT_EQ(whole.request.has_value(), split.request.has_value());
      if (whole.request) {
        ASSERT_TRUE(*whole.request == *split.request);
      }
    }
    InstallProfileRequestReader reader;
    for (char c : body) (void)reader.Write(std::string_view(&c, 1));
    const auto bytewise = reader.Finish();
    SCOPED_TRACE(testing::Message() << "byte by byte: " << body);
    EXPECT_EQ(Describe(whole), Describe(bytewise));
  }
}

TEST(InstallProfileRequestReaderTest, WriteReportsABadBodyEarly) {
  InstallProfileRequestReader reader;
  EXPECT_TRUE(reader.Write("{\"name\":"));
  // The comma ends the number, which could otherwise go on in the next piece, so the type error
  // can be reported before Finish.
  EXPECT_FALSE(reader.Write("42,"));
  EXPECT_FALSE(reader.Write("\"path\":\"x\"}"));  // ignored after the error
  const auto result = reader.Finish();
  EXPECT_EQ("\"name\" must be a string or null", result.error);
}

}  // namespace
}  // namespace tovrik
