#include "server/log_level.h"

#include <gtest/gtest.h>

namespace tovrik::server {
namespace {

TEST(LogLevelTest, NamesNumbersAndInfo) {
  struct Case {
    const char* text;
    std::optional<LogLevel> want;
  };
  const Case kCases[] = {
      {"info", LogLevel::kInformation},
      {"INFO", LogLevel::kInformation},
      {"Information", LogLevel::kInformation},
      {" warning ", LogLevel::kWarning},
      {"TRACE", LogLevel::kTrace},
      {"Debug", LogLevel::kDebug},
      {"error", LogLevel::kError},
      {"Critical", LogLevel::kCritical},
      {"none", LogLevel::kNone},
      {"0", LogLevel::kTrace},
      {" 6", LogLevel::kNone},
      {"3", LogLevel::kWarning},
      {"7", std::nullopt},
      {"-1", std::nullopt},
      {"verbose", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" info", std::nullopt},
      {"warn", std::nullopt},
      {"03", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
    EXPECT_EQ(c.want, ParseLogLevel(c.text));
  }
}

}  // namespace
}  // namespace tovrik::server
