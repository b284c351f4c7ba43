// The handlers of the two update routes: update one profile's program from
// its ZIP package, or every profile of the table that has one, one after
// another with a pause of a second after each. They choose the profiles,
// call the update, turn its result into a JSON reply and write their own
// lines through the "Program" logger. Their errors become 500 replies. They
// block for as long as the updates take. The update and the
// pause are reached through UpdateEndpointOps, which tests swap with
// ScopedUpdateEndpointOps.

#ifndef TOVRIK_SERVER_UPDATE_ENDPOINTS_H_
#define TOVRIK_SERVER_UPDATE_ENDPOINTS_H_

#include <chrono>
#include <string>

#include "config/logger.h"
#include "config/process_profile.h"
#include "platform/swappable.h"
#include "server/reply.h"
#include "supervision/results.h"

namespace tovrik::server {

// POST /api/update/{profileName}: 200 UpdateProcessResponse; 400 for a
// profile not in the table or without ZipUrl; 500 for a failed update.
Reply UpdateProcessEndpoint(const std::string& profile_name,
                            const ProcessProfiles& profile_options,
                            const Logger& logger);

// POST /api/update/all: BatchUpdateResponse, 200 when no update failed and
// 207 otherwise; 500 when the batch itself fails.
Reply UpdateAllProcessesEndpoint(const ProcessProfiles& profile_options,
                                 const Logger& logger);

class UpdateEndpointOps {
 public:
  virtual ~UpdateEndpointOps() = default;
  virtual ProcessUpdateResult Update(ProcessProfile& profile) = 0;
  virtual void Pause(std::chrono::milliseconds delay) = 0;
};

// ProcessManager::UpdateProcessAsync and a real sleep, unless swapped.
platform::Swappable<UpdateEndpointOps>& UpdateEndpointOpsSlot();
inline UpdateEndpointOps& DefaultUpdateEndpointOps() {
  return UpdateEndpointOpsSlot().Get();
}

// Swaps the process-wide operations for a fake while it lives (tests only).
using ScopedUpdateEndpointOps =
    platform::ScopedSwap<UpdateEndpointOps, &UpdateEndpointOpsSlot>;

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_UPDATE_ENDPOINTS_H_
