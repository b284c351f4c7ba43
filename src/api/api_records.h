// The response records of the HTTP control API that describe process control:
// the API description, the bare error, start, stop, the update of one profile
// and the batch update with its rows. The profile and guardian records are in
// api_profile_records.h. Each record is immutable: one constructor takes every
// member in declaration order and stores it unchanged (no checks, defaults or
// conversions), and one accessor per member, named as the member, returns what
// was stored. An optional member is std::optional, so that "no value" stays
// distinct from empty text, 0 and false. Built by the endpoint handlers and
// written by json_contracts.h. Plain values: nothing here throws beyond
// std::bad_alloc, and a record may be read from any thread.

#ifndef TOVRIK_API_API_RECORDS_H_
#define TOVRIK_API_API_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {

using OptionalText = std::optional<std::string>;

// The endpoint list keeps the order and any duplicates the caller passed.
class ApiInfoResponse {
 public:
  // Parameters are taken by value and moved into place: a temporary costs no text copy, while a
  // named argument is copied unless the caller moves it. Service and version have the same type,
  // so swapping them still compiles.
  ApiInfoResponse(std::string service, std::string version,
                  std::vector<std::string> endpoints)
      : service_(std::move(service)),
        version_(std::move(version)),
        endpoints_(std::move(endpoints)) {}

  // The accessors return references into the record, so a result must not be kept longer than the
  // record itself.
  const std::string& Service() const { return service_; }
  const std::string& Version() const { return version_; }
  const std::vector<std::string>& Endpoints() const { return endpoints_; }

 private:
  // The fields are private but not const, which leaves the record copyable, movable and assignable
  // as a whole.
  std::string service_;
  std::string version_;
  std::vector<std::string> endpoints_;
};

// Carries only a text, with no success flag or profile name.
class ErrorResponse {
 public:
  // Explicit, so a plain string never turns into an error record by accident, for example when
  // passed to an overloaded function.
  explicit ErrorResponse(std::string error) : error_(std::move(error)) {}

  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

// Success and error are independent: nothing here ties a false flag to an error text, so the code
// building the record must keep the two consistent.
class StartProcessResponse {
 public:
  // A plain string converts to OptionalText, so two string arguments given in the wrong order,
  // such as message and error, compile without complaint.
  StartProcessResponse(bool success, OptionalText profile_name,
                       int32_t process_id, OptionalText process_name,
                       std::string message, OptionalText error)
      : success_(success),
        profile_name_(std::move(profile_name)),
        process_id_(process_id),
        process_name_(std::move(process_name)),
        message_(std::move(message)),
        error_(std::move(error)) {}

  bool Success() const { return success_; }
  const OptionalText& ProfileName() const { return profile_name_; }
  // A plain integer has no empty state, so a caller without a process must still pass some number,
  // and a reader sees just that number.
  int32_t ProcessId() const { return process_id_; }
  const OptionalText& ProcessName() const { return process_name_; }
  const std::string& Message() const { return message_; }
  const OptionalText& Error() const { return error_; }

 private:
  bool success_;
  OptionalText profile_name_;
  int32_t process_id_;
  OptionalText process_name_;
  std::string message_;
  OptionalText error_;
};

// Built with (true, "web", 2, "Stopped", std::nullopt), it returns 2 from ProcessesKilled() and an
// empty optional from Error().
class StopProcessResponse {
 public:
  StopProcessResponse(bool success, OptionalText profile_name,
                      int32_t processes_killed, std::string message,
                      OptionalText error)
      : success_(success),
        profile_name_(std::move(profile_name)),
        processes_killed_(processes_killed),
        message_(std::move(message)),
        error_(std::move(error)) {}

  bool Success() const { return success_; }
  const OptionalText& ProfileName() const { return profile_name_; }
  int32_t ProcessesKilled() const { return processes_killed_; }
  const std::string& Message() const { return message_; }
  const OptionalText& Error() const { return error_; }

 private:
  bool success_;
  OptionalText profile_name_;
  int32_t processes_killed_;
  std::string message_;
  OptionalText error_;
};

// Joins the process id of a start and the count of a stop with the paths and versions of an update
// in one flat record.
class UpdateProcessResponse {
 public:
  // The message comes second here, ahead of the profile name, unlike in the start and stop
  // records; argument lists cannot be carried over from those. The last five parameters share one
  // type, so the compiler will not notice if paths, error and versions are mixed up.
  UpdateProcessResponse(bool success, std::string message,
                        OptionalText profile_name, int32_t process_id,
                        OptionalText process_name, int32_t processes_stopped,
                        OptionalText download_path, OptionalText extract_path,
                        OptionalText error, OptionalText from_version,
                        OptionalText to_version)
      : success_(success),
        message_(std::move(message)),
        profile_name_(std::move(profile_name)),
        process_id_(process_id),
        process_name_(std::move(process_name)),
        processes_stopped_(processes_stopped),
        download_path_(std::move(download_path)),
        extract_path_(std::move(extract_path)),
        error_(std::move(error)),
        from_version_(std::move(from_version)),
        to_version_(std::move(to_version)) {}

  bool Success() const { return success_; }
  const std::string& Message() const { return message_; }
  const OptionalText& ProfileName() const { return profile_name_; }
  int32_t ProcessId() const { return process_id_; }
  const OptionalText& ProcessName() const { return process_name_; }
  int32_t ProcessesStopped() const { return processes_stopped_; }
  const OptionalText& DownloadPath() const { return download_path_; }
  const OptionalText& ExtractPath() const { return extract_path_; }
  const OptionalText& Error() const { return error_; }
  const OptionalText& FromVersion() const { return from_version_; }
  const OptionalText& ToVersion() const { return to_version_; }

 private:
  // Members are initialised in this declaration order, whatever the order of the initialiser list.
  // Keep the two lists in step when adding a field.
  bool success_;
  std::string message_;
  OptionalText profile_name_;
  int32_t process_id_;
  OptionalText process_name_;
  int32_t processes_stopped_;
  OptionalText download_path_;
  OptionalText extract_path_;
  OptionalText error_;
  OptionalText from_version_;
  OptionalText to_version_;
};

// One row of BatchUpdateResponse. Unlike UpdateProcessResponse, the process
// id, the stop count and the skipped flag may hold no value.
class UpdateResult {
 public:
  // The profile name leads and is required, while the message is optional, the reverse of
  // UpdateProcessResponse. Numbers and flags convert to one another silently, so check positions
  // when changing a call.
  UpdateResult(std::string profile_name, bool success,
               std::optional<int32_t> process_id, OptionalText process_name,
               std::optional<int32_t> processes_stopped, OptionalText message,
               OptionalText error, std::optional<bool> skipped,
               OptionalText from_version, OptionalText to_version)
      : profile_name_(std::move(profile_name)),
        success_(success),
        process_id_(process_id),
        process_name_(std::move(process_name)),
        processes_stopped_(processes_stopped),
        message_(std::move(message)),
        error_(std::move(error)),
        skipped_(skipped),
        from_version_(std::move(from_version)),
        to_version_(std::move(to_version)) {}

  const std::string& ProfileName() const { return profile_name_; }
  bool Success() const { return success_; }
  // Returned by value, as a small copy, so unlike the text accessors the result stays valid after
  // the row is gone. A stored 0 still counts as having a value.
  std::optional<int32_t> ProcessId() const { return process_id_; }
  const OptionalText& ProcessName() const { return process_name_; }
  std::optional<int32_t> ProcessesStopped() const { return processes_stopped_; }
  const OptionalText& Message() const { return message_; }
  const OptionalText& Error() const { return error_; }
  // Has three states: empty, false and true. Testing the result directly in an if asks whether a
  // value exists, so a stored false passes; compare with true, or use value_or(false), to ask
  // whether the row was skipped.
  std::optional<bool> Skipped() const { return skipped_; }
  const OptionalText& FromVersion() const { return from_version_; }
  const OptionalText& ToVersion() const { return to_version_; }

 private:
  std::string profile_name_;
  bool success_;
  std::optional<int32_t> process_id_;
  OptionalText process_name_;
  std::optional<int32_t> processes_stopped_;
  OptionalText message_;
  OptionalText error_;
  std::optional<bool> skipped_;
  OptionalText from_version_;
  OptionalText to_version_;
};

// Holds the rows of a batch together with totals that are passed in separately, not counted from
// the rows.
class BatchUpdateResponse {
 public:
  // The three counts are adjacent integers and are not compared with each other or with
  // results.size(). The caller must work them out from the same rows it passes and keep their
  // order: total, successes, failures.
  BatchUpdateResponse(bool success, std::string message, int32_t total_profiles,
                      int32_t success_count, int32_t failure_count,
                      std::vector<UpdateResult> results)
      : success_(success),
        message_(std::move(message)),
        total_profiles_(total_profiles),
        success_count_(success_count),
        failure_count_(failure_count),
        results_(std::move(results)) {}

  bool Success() const { return success_; }
  const std::string& Message() const { return message_; }
  int32_t TotalProfiles() const { return total_profiles_; }
  int32_t SuccessCount() const { return success_count_; }
  int32_t FailureCount() const { return failure_count_; }
  // Rows come back in the order they were passed. The reference dies with the record, so keep the
  // response in a variable while looping over its rows.
  const std::vector<UpdateResult>& Results() const { return results_; }

 private:
  bool success_;
  std::string message_;
  int32_t total_profiles_;
  int32_t success_count_;
  int32_t failure_count_;
  std::vector<UpdateResult> results_;
};

}  // namespace tovrik

#endif  // TOVRIK_API_API_RECORDS_H_
