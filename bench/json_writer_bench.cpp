// Measures our JSON writer against boost::json::serialize on the same
// content: a ProcessMetrics body of 1000 rows (a timestamp, counters and an
// array of objects with texts, flags, integers, doubles, times and optional
// times) and an ApiInfoResponse, both through their registered contracts. The
// boost side gets a prepared boost::json::value (times as their strings); only
// serialisation is timed on both sides. Prints the time per body of each and
// the ratio ours / boost.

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
#include "supervision/health_metrics.h"

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = std::chrono::system_clock::time_point;

tovrik::ProcessMetrics MakeMetrics(size_t count) {
  using namespace std::chrono_literals;
  const TimePoint base = std::chrono::sys_days{std::chrono::year{2025} /
                                               std::chrono::August / 20} +
                         10h + 15min + 30s + 1234567ns / 100 * 100;
  tovrik::ProcessMetrics m;
  m.Timestamp = base;
  m.TotalProfiles = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const auto n = static_cast<int32_t>(i);
    tovrik::ProfileMetric row;
    row.ProfileName =
        "profile-" + std::to_string(i) + (i % 7 ? "" : " <\"x\">");
    row.ProcessId = 10000 + n;
    row.IsRunning = i % 3 != 0;
    row.ActuallyRunning = i % 4 != 0;
    row.StartTime = base - std::chrono::seconds(i * 7);
    row.LastHealthCheck = base - std::chrono::milliseconds(i);
    if (i % 5 != 0) row.LastFailure = base;
    row.FailureCount = n % 4;
    row.RestartCount = n % 2;
    row.UptimeSeconds = row.IsRunning ? 3600.25 + i * 1.37 : 0;
    m.RunningProfiles += row.IsRunning;
    m.FailedProfiles += !row.IsRunning;
    m.TotalRestarts += row.RestartCount;
    m.TotalFailures += row.FailureCount;
    m.Profiles.push_back(std::move(row));
  }
  return m;
}

// Uses the JSON time formatter of the library, so both sides carry the same time text. The
// returned length bounds the string, and the buffer needs no terminating zero.
boost::json::string TimeText(TimePoint t) {
  char buffer[tovrik::kMaxFormattedValueLength];
  return boost::json::string(buffer, tovrik::FormatJsonTime(t, buffer));
}

// The same content as a prepared boost::json::value, times as their texts.
boost::json::value BuildBoost(const tovrik::ProcessMetrics& m) {
  boost::json::array rows;
  for (const tovrik::ProfileMetric& r : m.Profiles) {
    boost::json::value failure = nullptr;
    if (r.LastFailure) failure = TimeText(*r.LastFailure);
    rows.push_back(
        boost::json::object{{"profileName", r.ProfileName},
                            {"processId", r.ProcessId},
                            {"isRunning", r.IsRunning},
                            {"actuallyRunning", r.ActuallyRunning},
                            {"startTime", TimeText(r.StartTime)},
                            {"lastHealthCheck", TimeText(r.LastHealthCheck)},
                            {"lastFailure", failure},
                            {"failureCount", r.FailureCount},
                            {"restartCount", r.RestartCount},
                            {"uptimeSeconds", r.UptimeSeconds}});
  }
  return boost::json::object{{"timestamp", TimeText(m.Timestamp)},
                             {"totalProfiles", m.TotalProfiles},
                             {"runningProfiles", m.RunningProfiles},
                             {"failedProfiles", m.FailedProfiles},
                             {"totalRestarts", m.TotalRestarts},
                             {"totalFailures", m.TotalFailures},
                             {"profiles", std::move(rows)}};
}

// Nanoseconds per call of `write` over `iterations` calls.
template <typename F>
double Round(int iterations, F& write, size_t* sink) {
  // The clock also covers destroying each returned string, since the temporary dies inside the
  // loop. Adding its size to the sink gives every call a visible result. Iterations must be above
  // zero because it is the divisor.
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) *sink += write().size();
  const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
  return spent.count() / iterations;
}

// Nanoseconds per call. The huge start values lose to the first measured round in std::min.
struct Times {
  double ours_ns = 1e300;
  double boost_ns = 1e300;
};

// The best round of each side; rounds alternate so that a busy machine
// slows both alike.
template <typename A, typename B>
Times Compare(int iterations, A ours, B boost, size_t* sink) {
  Times best;
  // Taking the minimum of nine rounds drops those slowed by other work; an average would keep that
  // noise.
  for (int round = 0; round < 9; ++round) {
    best.ours_ns = std::min(best.ours_ns, Round(iterations, ours, sink));
    best.boost_ns = std::min(best.boost_ns, Round(iterations, boost, sink));
  }
  return best;
}

// A ratio below 1 means our writer was faster: 500 ns against 1000 ns prints 0.50. The byte counts
// stand beside the times so that a reader can see whether both sides wrote bodies of similar size.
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

  const tovrik::ProcessMetrics metrics = MakeMetrics(1000);
  // Built before timing starts, so the cost of creating the tree stays out of the boost figure.
  const boost::json::value metrics_value = BuildBoost(metrics);
  // 200 calls in each of nine rounds make 1800 bodies per side.
  const Times metrics_times = Compare(
      200, [&] { return context.Serialize(metrics, context.ProcessMetrics()); },
      [&] { return boost::json::serialize(metrics_value); }, &sink);
  // These extra calls only obtain the body sizes; they are neither timed nor added to the sink.
  Report("ProcessMetrics, 1000 rows", context.Serialize(metrics).size(),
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
  // The list is copied here, not moved, because the boost array below is filled from the same
  // vector.
  const tovrik::ApiInfoResponse info("TOVRIK Desktop Process Manager",
                                     "1.0.0.0", endpoints);
  boost::json::array endpoint_values(endpoints.begin(), endpoints.end());
  const boost::json::value info_value =
      boost::json::object{{"service", info.Service()},
                          {"version", info.Version()},
                          {"endpoints", std::move(endpoint_values)}};
  // This body is far smaller, so a round makes 1000 times as many calls as for the metrics to last
  // long enough to measure.
  const Times info_times = Compare(
      200000,
      [&] { return context.Serialize(info, context.ApiInfoResponse()); },
      [&] { return boost::json::serialize(info_value); }, &sink);
  Report("ApiInfoResponse", context.Serialize(info).size(),
         boost::json::serialize(info_value).size(), info_times);

  // Printing the sum of all timed body sizes keeps the serialisation results in use, so the
  // optimiser has no ground to drop the calls.
  std::printf("(checksum %zu)\n", sink);
  return 0;
}
