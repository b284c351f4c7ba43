// The start description of a managed program: the executable of a
// profile, its Arguments split into an argument list, the manager's
// environment with the profile's variables set on top, and the working
// folder. Built afresh for every start and handed to the platform's spawn.
// Logs under "ProcessManager" (the names of the variables it sets, never
// their values, and a missing working folder). Reads the shared profile
// field by field; thread-safe; throws only std::bad_alloc.

#ifndef TOVRIK_SUPERVISION_START_INFO_H_
#define TOVRIK_SUPERVISION_START_INFO_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/process_profile.h"
#include "platform/spawn.h"

namespace tovrik::ProcessManager {

// Splits one command-line text into arguments by the Windows conventions:
// blanks and tabs separate, double quotes group; 2n backslashes before a
// quote give n backslashes and the quote toggles grouping, 2n+1 give n
// backslashes and a literal quote; "" inside a quoted stretch is a literal
// quote; other backslashes are literal. Pure.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The description for `profile`: program = Path, arguments from Arguments
// (none when blank), environment and working folder as described above.
platform::SpawnRequest CreateProcessStartInfo(const ProcessProfile& profile);

// Fills the working folder: WorkingDirectory when it names a folder, else
// (with a Warning when it was given) the folder of Path, else the manager's
// current folder.
void SetWorkingDirectory(platform::SpawnRequest& description,
                         const ProcessProfile& profile);

}  // namespace tovrik::ProcessManager

#endif  // TOVRIK_SUPERVISION_START_INFO_H_
