// Measures our JSON writer against boost::json::serialize on the same
// content: a metrics-shaped body of 1000 rows (a timestamp, counters and an
// array of objects with texts, flags, integers, doubles, times and optional
// times) and the real ApiInfoResponse. The boost side gets a prepared
// boost::json::value (times as their strings); only serialisation is timed on
// both sides. Prints the time per body of each and the ratio ours / boost.

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "api/app_json_serializer_context.h"
#include "api/json_value_format.h"
#include "api/json_writer.h"

namespace {

using tovrik::JsonName;
using Clock = std::chrono::steady_clock;
using TimePoint = std::chrono::system_clock::time_point;

struct Row {
  std::string profile_name;
  std::string kill_pattern;
  int32_t process_id;
  bool is_running;
  bool actually_running;
  TimePoint start_time;
  TimePoint last_health_check;
  std::optional<TimePoint> last_failure;
  int32_t failure_count;
  int32_t restart_count;
  double uptime_seconds;
  std::string message;
};

struct Metrics {
  TimePoint timestamp;
  int32_t total, running, failed, restarts, failures;
  std::vector<Row> rows;
};

Metrics MakeMetrics(size_t count) {
  using namespace std::chrono_literals;
  const TimePoint base = std::chrono::sys_days{std::chrono::year{2025} /
                                               std::chrono::August / 20} +
                         10h + 15min + 30s + 1234567ns / 100 * 100;
  Metrics m{base, static_cast<int32_t>(count), 0, 0, 0, 0, {}};
  for (size_t i = 0; i < count; ++i) {
    const auto n = static_cast<int32_t>(i);
    m.rows.push_back(Row{
        "profile-" + std::to_string(i),
        "/opt/services/profile-" + std::to_string(i) + "/bin/app --serve",
        10000 + n, i % 3 != 0, i % 4 != 0, base - std::chrono::seconds(i * 7),
        base - std::chrono::milliseconds(i),
        i % 5 == 0 ? std::nullopt : std::optional(base), n % 4, n % 2,
        3600.25 + i * 1.37,
        i % 2 ? "Running" : "Process 'x' is <not> running"});
  }
  return m;
}

void WriteRow(const Row& r, tovrik::JsonWriter& w) {
  w.BeginObject();
  w.Name(JsonName::kProfileName);
  w.String(r.profile_name);
  w.Name(JsonName::kKillPattern);
  w.String(r.kill_pattern);
  w.Name(JsonName::kProcessId);
  w.Int(int64_t{r.process_id});
  w.Name(JsonName::kIsRunning);
  w.Bool(r.is_running);
  w.Name(JsonName::kActuallyRunning);
  w.Bool(r.actually_running);
  w.Name(JsonName::kStartTime);
  w.Time(r.start_time);
  w.Name(JsonName::kLastHealthCheck);
  w.Time(r.last_health_check);
  w.Name(JsonName::kLastFailure);
  w.Time(r.last_failure);
  w.Name(JsonName::kFailureCount);
  w.Int(int64_t{r.failure_count});
  w.Name(JsonName::kRestartCount);
  w.Int(int64_t{r.restart_count});
  w.Name(JsonName::kUptimeSeconds);
  w.Double(r.uptime_seconds);
  w.Name(JsonName::kMessage);
  w.String(r.message);
  w.EndObject();
}

std::string WriteOurs(const Metrics& m) {
  tovrik::JsonWriter w(tovrik::AppJsonSerializerContext::Default().Names());
  w.BeginObject();
  w.Name(JsonName::kTimestamp);
  w.Time(m.timestamp);
  w.Name(JsonName::kTotalProfiles);
  w.Int(int64_t{m.total});
  w.Name(JsonName::kRunningProfiles);
  w.Int(int64_t{m.running});
  w.Name(JsonName::kFailedProfiles);
  w.Int(int64_t{m.failed});
  w.Name(JsonName::kTotalRestarts);
  w.Int(int64_t{m.restarts});
  w.Name(JsonName::kTotalFailures);
  w.Int(int64_t{m.failures});
  w.Name(JsonName::kProfiles);
  w.BeginArray();
  for (const Row& r : m.rows) WriteRow(r, w);
  w.EndArray();
  w.EndObject();
  return w.Release();
}

boost::json::string TimeText(TimePoint t) {
  char buffer[tovrik::kMaxFormattedValueLength];
  return boost::json::string(buffer, tovrik::FormatJsonTime(t, buffer));
}

boost::json::value BuildBoost(const Metrics& m) {
  boost::json::array rows;
  for (const Row& r : m.rows) {
    boost::json::value failure = nullptr;
    if (r.last_failure) failure = TimeText(*r.last_failure);
    rows.push_back(
        boost::json::object{{"profileName", r.profile_name},
                            {"killPattern", r.kill_pattern},
                            {"processId", r.process_id},
                            {"isRunning", r.is_running},
                            {"actuallyRunning", r.actually_running},
                            {"startTime", TimeText(r.start_time)},
                            {"lastHealthCheck", TimeText(r.last_health_check)},
                            {"lastFailure", failure},
                            {"failureCount", r.failure_count},
                            {"restartCount", r.restart_count},
                            {"uptimeSeconds", r.uptime_seconds},
                            {"message", r.message}});
  }
  return boost::json::object{
      {"timestamp", TimeText(m.timestamp)}, {"totalProfiles", m.total},
      {"runningProfiles", m.running},       {"failedProfiles", m.failed},
      {"totalRestarts", m.restarts},        {"totalFailures", m.failures},
      {"profiles", std::move(rows)}};
}

// Nanoseconds per call of `write` over `iterations` calls.
template <typename F>
double Round(int iterations, F& write, size_t* sink) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) *sink += write().size();
  const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
  return spent.count() / iterations;
}

struct Times {
  double ours_ns = 1e300;
  double boost_ns = 1e300;
};

// The best round of each side; rounds alternate so that a busy machine
// slows both alike.
template <typename A, typename B>
Times Compare(int iterations, A ours, B boost, size_t* sink) {
  Times best;
  for (int round = 0; round < 9; ++round) {
    best.ours_ns = std::min(best.ours_ns, Round(iterations, ours, sink));
    best.boost_ns = std::min(best.boost_ns, Round(iterations, boost, sink));
  }
  return best;
}

void Report(const char* label, size_t ours_bytes, size_t boost_bytes, Times t) {
  std::printf(
      "%-24s ours %9.0f ns (%zu bytes)  boost %9.0f ns (%zu bytes)"
      "  ratio %.2f\n",
      label, t.ours_ns, ours_bytes, t.boost_ns, boost_bytes,
      t.ours_ns / t.boost_ns);
}

}  // namespace

int main() {
  const auto& context = tovrik::AppJsonSerializerContext::Default();
  size_t sink = 0;

  const Metrics metrics = MakeMetrics(1000);
  const boost::json::value metrics_value = BuildBoost(metrics);
  const Times metrics_times = Compare(
      200, [&] { return WriteOurs(metrics); },
      [&] { return boost::json::serialize(metrics_value); }, &sink);
  Report("metrics body, 1000 rows", WriteOurs(metrics).size(),
         boost::json::serialize(metrics_value).size(), metrics_times);

  std::vector<std::string> endpoints = {"GET /api/ping",
                                        "GET /api/start/{profileName}",
                                        "GET /api/stop/{profileName}",
                                        "GET /api/profiles",
                                        "GET /api/guardian/status",
                                        "POST /api/update/{profileName}",
                                        "POST /api/update/all",
                                        "POST /api/profiles/install",
                                        "DELETE /api/profiles/{profileName}",
                                        "GET /api/metrics/system",
                                        "GET /api/metrics/processes",
                                        "GET /api/config/validate",
                                        "GET /api"};
  const tovrik::ApiInfoResponse info("TOVRIK Desktop Process Manager",
                                     "1.0.0.0", endpoints);
  boost::json::array endpoint_values(endpoints.begin(), endpoints.end());
  const boost::json::value info_value =
      boost::json::object{{"service", info.Service()},
                          {"version", info.Version()},
                          {"endpoints", std::move(endpoint_values)}};
  const Times info_times = Compare(
      200000,
      [&] { return context.Serialize(info, context.ApiInfoResponse()); },
      [&] { return boost::json::serialize(info_value); }, &sink);
  Report("ApiInfoResponse", context.Serialize(info).size(),
         boost::json::serialize(info_value).size(), info_times);

  std::printf("(checksum %zu)\n", sink);
  return 0;
}
