/*
 * Serves the single and the batch update. Both reach the update itself through
 * DefaultUpdateEndpointOps, looked up anew for each call, and both answer in JSON. The single
 * endpoint turns an outcome straight into a reply, while the batch walks the table in its order,
 * has BatchRow make one row per profile and gathers the shared Counts, from which the message and
 * status are made at the end. A profile's failed update becomes a row and the walk goes on.
 */
#include "server/update_endpoints.h"

#include <exception>
#include <thread>
#include <vector>

#include "api/api_records.h"
#include "server/json_reply.h"
#include "supervision/process_manager.h"

namespace tovrik::server {
namespace {

constexpr std::chrono::milliseconds kPauseAfterUpdate{1000};

class RealUpdateEndpointOps : public UpdateEndpointOps {
 public:
  ProcessUpdateResult Update(ProcessProfile& profile) override {
    return ProcessManager::UpdateProcessAsync(profile);
  }
  void Pause(std::chrono::milliseconds delay) override {
    std::this_thread::sleep_for(delay);
  }
};

// Blanks count as a ZIP URL; the download then says what is wrong.
bool HasZipUrl(const ProcessProfile& profile) {
  const std::optional<std::string> url = profile.ZipUrl.Get();
  return url && !url->empty();
}

Reply Error(std::string text, int status) {
  return JsonReply(ErrorResponse(std::move(text)), status);
}

// A batch row that carries only its name, the failure and `skipped`.
UpdateResult FailedRow(const std::string& name,
                       std::optional<std::string> error,
                       std::optional<bool> skipped = std::nullopt) {
  return UpdateResult(name, false, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::move(error), skipped, std::nullopt,
                      std::nullopt);
}

// Skipped profiles enter neither count, so the two may add up to less than the table's size.
struct Counts {
  int32_t successes = 0;
  int32_t failures = 0;
};

// Updates one profile of the batch and makes its row.
UpdateResult UpdateRow(ProcessProfile& profile, const std::string& name,
                       const Logger& logger, Counts& counts) {
  logger.Information("Updating profile '{ProfileName}'...", name);
  ProcessUpdateResult r = DefaultUpdateEndpointOps().Update(profile);
  if (!r.Success) {
    ++counts.failures;
    logger.Error("✗ Failed to update '{ProfileName}': {Error}", name, r.Error);
    return FailedRow(name, r.Error);
  }
  ++counts.successes;
  logger.Information("✓ Successfully updated '{ProfileName}'", name);
  // The name comes from the update's result here, whereas a failed row carries the profile's own
  // name.
  return UpdateResult(r.ProfileName, true, r.ProcessId, r.ProcessName,
                      r.ProcessesStopped,
                      "Successfully updated '" + r.ProfileName + "'",
                      std::nullopt, std::nullopt, r.FromVersion, r.ToVersion);
}

// A batch row for `profile`; nothing raised here ends the batch.
UpdateResult BatchRow(ProcessProfile& profile, const std::string& name,
                      const Logger& logger, Counts& counts, bool& skipped) {
  try {
    if (!HasZipUrl(profile)) {
      // Tells the caller to leave out the pause, as no update ran.
      skipped = true;
      logger.Information(
          "Skipping profile '{ProfileName}' - no ZIP URL configured", name);
      return FailedRow(name, "No ZIP URL configured", true);
    }
    return UpdateRow(profile, name, logger, counts);
  } catch (const std::exception& e) {
    // An exception thrown after the skip was marked, for example while logging it, turns the row
    // into a failure, so the mark is taken back.
    skipped = false;
    ++counts.failures;
    logger.LogError(LogLevel::kError, e,
                    "Exception updating profile '{ProfileName}'", name);
    return FailedRow(name, std::string("Exception: ") + e.what());
  }
}

}  // namespace

Reply UpdateProcessEndpoint(const std::string& profile_name,
                            const ProcessProfiles& profile_options,
                            const Logger& logger) {
  try {
    // Held for the whole call, so the profile outlives a long update.
    std::shared_ptr<ProcessProfile> profile =
        profile_options.Find(profile_name);
    if (!profile) return Error("Profile '" + profile_name + "' not found", 400);
    if (!HasZipUrl(*profile)) {
      return Error(
          "Profile '" + profile_name + "' does not have a ZIP URL configured",
          400);
    }
    logger.Information("Updating process '{ProfileName}' via API",
                       profile_name);
    ProcessUpdateResult r = DefaultUpdateEndpointOps().Update(*profile);
    if (!r.Success)
      return Error("Failed to update process: " + r.Error.value_or(""), 500);
    return JsonReply(UpdateProcessResponse(
        true, "Successfully updated process '" + r.ProfileName + "'",
        r.ProfileName, r.ProcessId, r.ProcessName, r.ProcessesStopped,
        r.DownloadPath, r.ExtractPath, std::nullopt, r.FromVersion,
        r.ToVersion));
  } catch (const std::exception& e) {
    logger.LogError(LogLevel::kError, e,
                    "Failed to update process '{ProfileName}'", profile_name);
    return Error(std::string("Unexpected error: ") + e.what(), 500);
  }
}

Reply UpdateAllProcessesEndpoint(const ProcessProfiles& profile_options,
                                 const Logger& logger) {
  try {
    std::vector<UpdateResult> results;
    Counts counts;
    const auto total = static_cast<int32_t>(profile_options.Profiles.size());
    logger.Information("Starting batch update for all {Count} profiles", total);
    for (const auto& [key, profile] : profile_options.Profiles) {
      // Read outside BatchRow's try block: an exception here leaves the loop and gives a 500 reply
      // with none of the rows made so far.
      const std::string name = profile->Name.Get();
      bool skipped = false;
      results.push_back(BatchRow(*profile, name, logger, counts, skipped));
      // Runs after a failed update too, and after the last one. Three updates thus add three
      // seconds to the request.
      if (!skipped) DefaultUpdateEndpointOps().Pause(kPauseAfterUpdate);
    }
    const std::string message =
        "Update completed: " + std::to_string(counts.successes) +
        " succeeded, " + std::to_string(counts.failures) + " failed";
    // Skipped rows count in `total` alone. With five profiles, one skipped, three updated and one
    // failed, the message ends in "3 succeeded, 1 failed", the total is 5 and the status 207.
    BatchUpdateResponse response(counts.failures == 0, message, total,
                                 counts.successes, counts.failures,
                                 std::move(results));
    logger.Information(
        "Batch update completed: {SuccessCount}/{TotalCount} succeeded",
        counts.successes, total);
    // An empty table, or one with nothing but skipped profiles, has no failures and so gives 200.
    return JsonReply(response, counts.failures > 0 ? 207 : 200);
  } catch (const std::exception& e) {
    logger.LogError(LogLevel::kError, e, "Failed to update all processes");
    return Error(std::string("Batch update failed: ") + e.what(), 500);
  }
}

platform::Swappable<UpdateEndpointOps>& UpdateEndpointOpsSlot() {
  // Built before `slot`, which is constructed from it, and so destroyed after it. Being
  // function-local, both come into being on the first call, whatever the order in which other
  // static objects are built.
  static RealUpdateEndpointOps real;
  static platform::Swappable<UpdateEndpointOps> slot(real);
  return slot;
}

}  // namespace tovrik::server
