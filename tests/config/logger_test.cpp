#include "config/logger.h"

#include <gtest/gtest.h>

#include "config/console_log_sink.h"
#include "config/logger_helper.h"
#include "testing/recording_sink.h"

namespace tovrik {
namespace {

TEST(LoggerTest, RenderTemplateFillsPlaceholdersInOrder) {
  EXPECT_EQ(
      "Registered process 'web' with PID 42",
      RenderTemplate("Registered process '{ProfileName}' with PID {ProcessId}",
                     {"web", "42"}));
  EXPECT_EQ("{literal} x {Missing}",
            RenderTemplate("{{literal}} {A} {Missing}", {"x"}));
  EXPECT_EQ("Guardian configured: Enabled=True",
            RenderTemplate("Guardian configured: Enabled={IsEnabled}",
                           {ToLogText(true)}));
}

TEST(LoggerTest, MinimumLevelFilters) {
  auto sink = std::make_shared<test::RecordingSink>();
  auto factory = std::make_shared<LoggerFactory>(sink, LogLevel::kWarning);
  Logger log = factory->CreateLogger("Cat");
  log.Information("hidden");
  log.Warning("shown {N}", 1);
  log.Error("also {Text}", std::string("shown"));
  EXPECT_EQ((std::vector<std::string>{"shown 1", "also shown"}),
            sink->messages());
  EXPECT_EQ("Cat", sink->entries()[0].category);
  auto none = std::make_shared<LoggerFactory>(sink, LogLevel::kNone);
  none->CreateLogger("Cat").Log(LogLevel::kCritical, "never");
  EXPECT_EQ(2u, sink->entries().size());
}

TEST(ConsoleLogSinkTest, LayoutsWithAndWithoutTimestamp) {
  LogEntry e;
  e.level = LogLevel::kWarning;
  e.category = "EnvLoader";
  e.message = "first second";
  e.error = "boom";
  EXPECT_EQ("warn: EnvLoader[0]\n      first second\n      boom\n",
            FormatConsoleEntry(e, {}));
  e.error = {};
  e.event_id = 5;
  std::string stamped = FormatConsoleEntry(e, {.timestamp = true});
  // "yyyy-MM-dd HH:mm:ss.fff " then the header.
  ASSERT_GE(stamped.size(), 24u);
  EXPECT_EQ(' ', stamped[23]);
  EXPECT_EQ("warn: EnvLoader[5]\n      first second\n", stamped.substr(24));
  EXPECT_EQ(FormatLocalTimestamp(e.time), stamped.substr(0, 23));
}

TEST(ConsoleLogSinkTest, ControlCharactersOfValuesBecomeVisible) {
  // Given a message and an error whose values hold ESC, BEL, CR, backspace
  // and a line break, each entry stays two lines with the controls visible,
  // while the colour of the tag stays a real sequence.
  LogEntry e;
  e.level = LogLevel::kInformation;
  e.category = "EnvLoader";
  const std::string message =
      "Loaded process profile 'a\x1b[2Jb\a\rc\bd\ninfo: X[0]\te' from "
      "environment";
  e.message = message;
  e.error = "open /x\x1b]0;t\a: No such file";
  EXPECT_EQ(
      "\x1b[32m\x1b[40minfo\x1b[39m\x1b[22m\x1b[49m: EnvLoader[0]\n"
      "      Loaded process profile 'a\\u001b[2Jb\\u0007\\u000dc\\u0008d"
      "\\u000ainfo: X[0]\te' from environment\n"
      "      open /x\\u001b]0;t\\u0007: No such file\n",
      FormatConsoleEntry(e, {.colour = true}));
}

TEST(ConsoleLogSinkTest, TimestampFormat) {
  using namespace std::chrono;
  // 2025-08-20 10:15:30.123 in local time, whatever the zone.
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 7 mean August 2025. A tm_isdst of -1
  // lets mktime find out whether summer time applies.
  tm.tm_year = 125, tm.tm_mon = 7, tm.tm_mday = 20, tm.tm_hour = 10;
  tm.tm_min = 15, tm.tm_sec = 30, tm.tm_isdst = -1;
  auto t = system_clock::from_time_t(mktime(&tm)) + milliseconds(123);
  EXPECT_EQ("2025-08-20 10:15:30.123", FormatLocalTimestamp(t));
}

TEST(LoggerHelperTest, FallbackWritesInformationButNotDebug) {
  ::testing::internal::CaptureStdout();
  Logger log = LoggerHelper::GetLogger("EnvLoader");
  log.Debug("not written");
  log.Information("written {Path}", "/x");
  EXPECT_EQ("info: EnvLoader[0]\n      written /x\n",
            ::testing::internal::GetCapturedStdout());
}

TEST(LoggerHelperTest, SharedFactoryServesLaterLoggersOnly) {
  ASSERT_EQ(nullptr, LoggerHelper::GetSharedFactory());
  Logger before = LoggerHelper::GetLogger("EnvLoader");
  auto sink = std::make_shared<test::RecordingSink>();
  auto factory = std::make_shared<LoggerFactory>(sink, LogLevel::kWarning);
  LoggerHelper::SetSharedFactory(factory);
  EXPECT_EQ(factory, LoggerHelper::GetSharedFactory());
  LoggerHelper::GetLogger("EnvLoader").Information("filtered");
  LoggerHelper::GetLogger("EnvLoader").Warning("kept");
  ::testing::internal::CaptureStdout();
  before.Information("still fallback");
  std::string out = ::testing::internal::GetCapturedStdout();
  LoggerHelper::SetSharedFactory(nullptr);
  EXPECT_EQ((std::vector<std::string>{"kept"}), sink->messages());
  EXPECT_EQ("info: EnvLoader[0]\n      still fallback\n", out);
}

}  // namespace
}  // namespace tovrik
