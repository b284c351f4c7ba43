/*
 * Turns records into JSON by driving a JsonWriter. A record writer opens an object, follows each
 * Name() with exactly one value and closes the object, so the order of the calls is the member
 * order on the wire. No condition leaves a member out. Nested lists of records go through further
 * WriteJson overloads, while lists and maps of text go through WriteTextList() and WriteTextMap().
 * The small functions at the end give single values the signature that a contract's write pointer
 * needs.
 */
#include "api/json_contracts.h"

#include <string>
#include <vector>

namespace tovrik {
namespace {

using N = JsonName;

// Shared by the install and uninstall answers, so a member added here appears in both.
void WriteProfileChange(const ProfileChangeResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kSuccess);
  w.Bool(value.Success());
  w.Name(N::kMessage);
  w.String(value.Message());
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kError);
  w.String(value.Error());
  w.EndObject();
}

// A SystemMetrics time: the zero time until the snapshot filled it.
void WriteFilledTime(const std::optional<MetricsTime>& time, JsonWriter& w) {
  // An unfilled time goes to ZeroTime() and not to Null(), unlike a missing map in
  // WriteEnvironment().
  if (time) return w.Time(*time);
  w.ZeroTime();
}

// Keeps "no map" and "empty map" apart: the first is written as null, the second as {}.
void WriteEnvironment(const std::optional<RequestEnvironmentMap>& map,
                      JsonWriter& w) {
  if (!map) return w.Null();
  WriteTextMap(*map, w);
}

}  // namespace

void WriteJson(const ApiInfoResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kService);
  w.String(value.Service());
  w.Name(N::kVersion);
  w.String(value.Version());
  w.Name(N::kEndpoints);
  // The array is the single value that the name before it calls for; an empty list gives [].
  WriteTextList(value.Endpoints(), w);
  w.EndObject();
}

void WriteJson(const ErrorResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kError);
  w.String(value.Error());
  w.EndObject();
}

void WriteJson(const StartProcessResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kSuccess);
  w.Bool(value.Success());
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kProcessId);
  // The braces widen to 64 bits and compile only without narrowing. An optional would not compile
  // here, so a change of the accessor's type shows up at this line.
  w.Int(int64_t{value.ProcessId()});
  w.Name(N::kProcessName);
  w.String(value.ProcessName());
  w.Name(N::kMessage);
  w.String(value.Message());
  w.Name(N::kError);
  w.String(value.Error());
  w.EndObject();
}

// Follows StartProcessResponse, with a count of killed processes in place of the process id and
// name.
void WriteJson(const StopProcessResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kSuccess);
  w.Bool(value.Success());
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kProcessesKilled);
  w.Int(int64_t{value.ProcessesKilled()});
  w.Name(N::kMessage);
  w.String(value.Message());
  w.Name(N::kError);
  w.String(value.Error());
  w.EndObject();
}

// The message comes before the profile name here, the reverse of the start and stop answers;
// sharing code with them would change the wire order.
void WriteJson(const UpdateProcessResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kSuccess);
  w.Bool(value.Success());
  w.Name(N::kMessage);
  w.String(value.Message());
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kProcessId);
  w.Int(int64_t{value.ProcessId()});
  w.Name(N::kProcessName);
  w.String(value.ProcessName());
  w.Name(N::kProcessesStopped);
  w.Int(int64_t{value.ProcessesStopped()});
  w.Name(N::kDownloadPath);
  w.String(value.DownloadPath());
  w.Name(N::kExtractPath);
  w.String(value.ExtractPath());
  w.Name(N::kError);
  w.String(value.Error());
  w.Name(N::kFromVersion);
  w.String(value.FromVersion());
  w.Name(N::kToVersion);
  w.String(value.ToVersion());
  w.EndObject();
}

void WriteJson(const BatchUpdateResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kSuccess);
  w.Bool(value.Success());
  w.Name(N::kMessage);
  w.String(value.Message());
  w.Name(N::kTotalProfiles);
  // The three counts come from the record and are not derived from Results(), so nothing here
  // makes them agree with the list.
  w.Int(int64_t{value.TotalProfiles()});
  w.Name(N::kSuccessCount);
  w.Int(int64_t{value.SuccessCount()});
  w.Name(N::kFailureCount);
  w.Int(int64_t{value.FailureCount()});
  w.Name(N::kResults);
  WriteJson(value.Results(), w);
  w.EndObject();
}

// As an entry of a list it starts with the profile name and then the success flag, so it cannot
// share a writer with UpdateProcessResponse.
void WriteJson(const UpdateResult& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kSuccess);
  w.Bool(value.Success());
  w.Name(N::kProcessId);
  // Passed on without widening, so the accessor's own type selects the Int() overload; one of them
  // takes an optional, as WriteOptionalInt32() shows.
  w.Int(value.ProcessId());
  w.Name(N::kProcessName);
  w.String(value.ProcessName());
  w.Name(N::kProcessesStopped);
  w.Int(value.ProcessesStopped());
  w.Name(N::kMessage);
  w.String(value.Message());
  w.Name(N::kError);
  w.String(value.Error());
  w.Name(N::kSkipped);
  w.Bool(value.Skipped());
  w.Name(N::kFromVersion);
  w.String(value.FromVersion());
  w.Name(N::kToVersion);
  w.String(value.ToVersion());
  w.EndObject();
}

// The list is wrapped in an object and is not the top-level value, so members can be added beside
// it.
void WriteJson(const ProfilesResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kProfiles);
  WriteJson(value.Profiles(), w);
  w.EndObject();
}

void WriteJson(const ProfileInfo& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kName);
  w.String(value.Name());
  w.Name(N::kPath);
  w.String(value.Path());
  // Arguments and working directory are told only as flags; their texts are not written.
  w.Name(N::kHasArguments);
  w.Bool(value.HasArguments());
  w.Name(N::kHasWorkingDirectory);
  w.Bool(value.HasWorkingDirectory());
  w.EndObject();
}

// A contract needs a function whose parameter is exactly this type, so the shared writer gets one
// thin wrapper per answer.
void WriteJson(const InstallProfileResponse& value, JsonWriter& w) {
  WriteProfileChange(value, w);
}

void WriteJson(const UninstallProfileResponse& value, JsonWriter& w) {
  WriteProfileChange(value, w);
}

void WriteJson(const GuardianStatusResponse& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kProcesses);
  WriteJson(value.Processes(), w);
  w.EndObject();
}

void WriteJson(const ProcessStatus& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kProfileName);
  w.String(value.ProfileName());
  w.Name(N::kKillPattern);
  w.String(value.KillPattern());
  w.Name(N::kIsRunning);
  w.Bool(value.IsRunning());
  w.Name(N::kMessage);
  w.String(value.Message());
  w.EndObject();
}

// The two lists are fields, while validity is asked from the record when it is written.
void WriteJson(const ValidationResult& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kErrors);
  WriteTextList(value.Errors, w);
  w.Name(N::kWarnings);
  WriteTextList(value.Warnings, w);
  w.Name(N::kIsValid);
  w.Bool(value.IsValid());
  w.EndObject();
}

void WriteJson(const SystemMetrics& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kTimestamp);
  // Both times of this record may still be unfilled, so they take the detour through
  // WriteFilledTime().
  WriteFilledTime(value.Timestamp, w);
  w.Name(N::kProcessId);
  w.Int(int64_t{value.ProcessId});
  w.Name(N::kProcessName);
  w.String(value.ProcessName);
  w.Name(N::kStartTime);
  WriteFilledTime(value.StartTime, w);
  w.Name(N::kWorkingSetMB);
  w.Int(value.WorkingSetMB);
  w.Name(N::kPrivateMemoryMB);
  w.Int(value.PrivateMemoryMB);
  w.Name(N::kVirtualMemoryMB);
  w.Int(value.VirtualMemoryMB);
  w.Name(N::kThreadCount);
  w.Int(int64_t{value.ThreadCount});
  w.Name(N::kHandleCount);
  w.Int(int64_t{value.HandleCount});
  w.Name(N::kTotalProcessorTimeMs);
  // A value that is not finite makes the writer throw std::invalid_argument; the exception passes
  // through here and leaves the object unfinished.
  w.Double(value.TotalProcessorTimeMs);
  w.Name(N::kUserProcessorTimeMs);
  w.Double(value.UserProcessorTimeMs);
  w.Name(N::kSystemUptime);
  w.Duration(value.SystemUptime);
  w.Name(N::kProcessorCount);
  w.Int(int64_t{value.ProcessorCount});
  w.Name(N::kIs64BitProcess);
  w.Bool(value.Is64BitProcess);
  w.Name(N::kIs64BitOperatingSystem);
  w.Bool(value.Is64BitOperatingSystem);
  w.Name(N::kGen0Collections);
  w.Int(int64_t{value.Gen0Collections});
  w.Name(N::kGen1Collections);
  w.Int(int64_t{value.Gen1Collections});
  w.Name(N::kGen2Collections);
  w.Int(int64_t{value.Gen2Collections});
  w.Name(N::kTotalMemoryMB);
  w.Int(value.TotalMemoryMB);
  w.EndObject();
}

void WriteJson(const ProcessMetrics& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kTimestamp);
  // Goes straight to Time(), without the zero-time substitute that SystemMetrics uses.
  w.Time(value.Timestamp);
  w.Name(N::kTotalProfiles);
  w.Int(int64_t{value.TotalProfiles});
  w.Name(N::kRunningProfiles);
  w.Int(int64_t{value.RunningProfiles});
  w.Name(N::kFailedProfiles);
  w.Int(int64_t{value.FailedProfiles});
  w.Name(N::kTotalRestarts);
  w.Int(int64_t{value.TotalRestarts});
  w.Name(N::kTotalFailures);
  w.Int(int64_t{value.TotalFailures});
  w.Name(N::kProfiles);
  WriteJson(value.Profiles, w);
  w.EndObject();
}

void WriteJson(const ProfileMetric& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kProfileName);
  w.String(value.ProfileName);
  w.Name(N::kProcessId);
  w.Int(int64_t{value.ProcessId});
  // The two running flags are written separately and not reconciled, so a client can see them
  // differ.
  w.Name(N::kIsRunning);
  w.Bool(value.IsRunning);
  w.Name(N::kActuallyRunning);
  w.Bool(value.ActuallyRunning);
  w.Name(N::kStartTime);
  // These three times also go straight to Time(); no zero time is put in for them here.
  w.Time(value.StartTime);
  w.Name(N::kLastHealthCheck);
  w.Time(value.LastHealthCheck);
  w.Name(N::kLastFailure);
  w.Time(value.LastFailure);
  w.Name(N::kFailureCount);
  w.Int(int64_t{value.FailureCount});
  w.Name(N::kRestartCount);
  w.Int(int64_t{value.RestartCount});
  w.Name(N::kUptimeSeconds);
  // Must be finite, like the processor times in SystemMetrics.
  w.Double(value.UptimeSeconds);
  w.EndObject();
}

// Writes the members in the order in which the request's constructor takes them.
void WriteJson(const InstallProfileRequest& value, JsonWriter& w) {
  w.BeginObject();
  w.Name(N::kName);
  w.String(value.Name());
  w.Name(N::kPath);
  w.String(value.Path());
  w.Name(N::kArguments);
  w.String(value.Arguments());
  w.Name(N::kWorkingDirectory);
  w.String(value.WorkingDirectory());
  w.Name(N::kKillPattern);
  w.String(value.KillPattern());
  w.Name(N::kEnvironmentVariables);
  WriteEnvironment(value.EnvironmentVariables(), w);
  w.EndObject();
}

// Even small values come by const reference, because JsonTypeInfo<T>::write takes const T&.
void WriteFlag(const bool& value, JsonWriter& w) { w.Bool(value); }
// The optional forms hand the whole optional to the writer, so the choice for an empty one is made
// there and not here.
void WriteOptionalFlag(const std::optional<bool>& value, JsonWriter& w) {
  w.Bool(value);
}
void WriteDouble(const double& value, JsonWriter& w) { w.Double(value); }
void WriteTime(const std::chrono::system_clock::time_point& value,
               JsonWriter& w) {
  w.Time(value);
}
void WriteOptionalTime(
    const std::optional<std::chrono::system_clock::time_point>& value,
    JsonWriter& w) {
  w.Time(value);
}
void WriteDuration(const std::chrono::milliseconds& value, JsonWriter& w) {
  w.Duration(value);
}
// Every int32_t fits in int64_t, so the sign and value are kept.
void WriteInt32(const int32_t& value, JsonWriter& w) { w.Int(int64_t{value}); }
void WriteOptionalInt32(const std::optional<int32_t>& value, JsonWriter& w) {
  w.Int(value);
}
void WriteInt64(const int64_t& value, JsonWriter& w) { w.Int(value); }
void WriteText(const std::string& value, JsonWriter& w) { w.String(value); }

// Keeps the order and any duplicates; an empty list gives [].
void WriteTextList(const std::vector<std::string>& texts, JsonWriter& w) {
  w.BeginArray();
  for (const std::string& text : texts) w.String(text);
  w.EndArray();
}

// Members follow the map's iteration order: one entry A with the text 1 gives {"A":"1"}.
void WriteTextMap(const RequestEnvironmentMap& map, JsonWriter& w) {
  w.BeginObject();
  for (const auto& [key, value] : map) {
    // The string_view selects the Name() form for run-time text; the record writers pass a
    // JsonName from the encoded table instead.
    w.Name(std::string_view(key));
    // The value may hold no text, since the request reader stores a null variable as a key without
    // a value.
    w.String(value);
  }
  w.EndObject();
}

}  // namespace tovrik
