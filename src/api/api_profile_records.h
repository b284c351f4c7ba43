// The records of the HTTP control API about profiles and the guardian: the
// profile listing, the installation request (the one record the system reads
// from JSON), the install and uninstall answers, and the guardian status. Same
// rules as api_records.h: immutable, one constructor taking every member in
// declaration order and storing it unchanged, one accessor per member named as
// the member, std::optional for members that may hold no value. Every member
// of InstallProfileRequest is optional because the reader checks no member
// for presence. Plain values: nothing here throws beyond std::bad_alloc.

#ifndef TOVRIK_API_API_PROFILE_RECORDS_H_
#define TOVRIK_API_API_PROFILE_RECORDS_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_records.h"
#include "base/ordered_map.h"

namespace tovrik {

class ProfileInfo {
 public:
  ProfileInfo(std::string profile_name, std::string name, std::string path,
              bool has_arguments, bool has_working_directory)
      : profile_name_(std::move(profile_name)),
        name_(std::move(name)),
        path_(std::move(path)),
        has_arguments_(has_arguments),
        has_working_directory_(has_working_directory) {}

  const std::string& ProfileName() const { return profile_name_; }
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  bool HasArguments() const { return has_arguments_; }
  bool HasWorkingDirectory() const { return has_working_directory_; }

 private:
  std::string profile_name_;
  std::string name_;
  std::string path_;
  bool has_arguments_;
  bool has_working_directory_;
};

class ProfilesResponse {
 public:
  explicit ProfilesResponse(std::vector<ProfileInfo> profiles)
      : profiles_(std::move(profiles)) {}

  const std::vector<ProfileInfo>& Profiles() const { return profiles_; }

 private:
  std::vector<ProfileInfo> profiles_;
};

// Environment variables of an installation request: key case kept, keys
// compared exactly, a value may be null.
using RequestEnvironmentMap = OrderedMap<std::optional<std::string>>;

class InstallProfileRequest {
 public:
  InstallProfileRequest(
      OptionalText name, OptionalText path, OptionalText arguments,
      OptionalText working_directory, OptionalText kill_pattern,
      std::optional<RequestEnvironmentMap> environment_variables)
      : name_(std::move(name)),
        path_(std::move(path)),
        arguments_(std::move(arguments)),
        working_directory_(std::move(working_directory)),
        kill_pattern_(std::move(kill_pattern)),
        environment_variables_(std::move(environment_variables)) {}

  const OptionalText& Name() const { return name_; }
  const OptionalText& Path() const { return path_; }
  const OptionalText& Arguments() const { return arguments_; }
  const OptionalText& WorkingDirectory() const { return working_directory_; }
  const OptionalText& KillPattern() const { return kill_pattern_; }
  const std::optional<RequestEnvironmentMap>& EnvironmentVariables() const {
    return environment_variables_;
  }

  friend bool operator==(const InstallProfileRequest&,
                         const InstallProfileRequest&) = default;

 private:
  OptionalText name_;
  OptionalText path_;
  OptionalText arguments_;
  OptionalText working_directory_;
  OptionalText kill_pattern_;
  std::optional<RequestEnvironmentMap> environment_variables_;
};

// The members shared by the install and the uninstall answer. The two stay
// distinct types (each route builds its own); they only share this layout.
class ProfileChangeResponse {
 public:
  ProfileChangeResponse(bool success, std::string message,
                        OptionalText profile_name, OptionalText error)
      : success_(success),
        message_(std::move(message)),
        profile_name_(std::move(profile_name)),
        error_(std::move(error)) {}

  bool Success() const { return success_; }
  const std::string& Message() const { return message_; }
  const OptionalText& ProfileName() const { return profile_name_; }
  const OptionalText& Error() const { return error_; }

 private:
  bool success_;
  std::string message_;
  OptionalText profile_name_;
  OptionalText error_;
};

class InstallProfileResponse : public ProfileChangeResponse {
 public:
  using ProfileChangeResponse::ProfileChangeResponse;
};

class UninstallProfileResponse : public ProfileChangeResponse {
 public:
  using ProfileChangeResponse::ProfileChangeResponse;
};

class ProcessStatus {
 public:
  ProcessStatus(std::string profile_name, OptionalText kill_pattern,
                bool is_running, std::string message)
      : profile_name_(std::move(profile_name)),
        kill_pattern_(std::move(kill_pattern)),
        is_running_(is_running),
        message_(std::move(message)) {}

  const std::string& ProfileName() const { return profile_name_; }
  const OptionalText& KillPattern() const { return kill_pattern_; }
  bool IsRunning() const { return is_running_; }
  const std::string& Message() const { return message_; }

 private:
  std::string profile_name_;
  OptionalText kill_pattern_;
  bool is_running_;
  std::string message_;
};

class GuardianStatusResponse {
 public:
  explicit GuardianStatusResponse(std::vector<ProcessStatus> processes)
      : processes_(std::move(processes)) {}

  const std::vector<ProcessStatus>& Processes() const { return processes_; }

 private:
  std::vector<ProcessStatus> processes_;
};

}  // namespace tovrik

#endif  // TOVRIK_API_API_PROFILE_RECORDS_H_
