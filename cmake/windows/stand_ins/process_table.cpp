// Stand-in for platform/process_table in the Windows build, until its
// process-snapshot form is written: the table cannot be read, so liveness
// checks answer false and kills end nothing.

#include "platform/process_table.h"

namespace tovrik::platform {
namespace {

class UnsupportedProcessControl final : public ProcessControl {
 public:
  ProcessTableResult ReadTable() noexcept override {
    ProcessTableResult result;
    try {
      result.error = "read process table: not supported on this system yet";
    } catch (...) {
    }
    return result;
  }
  bool Terminate(int32_t) noexcept override { return false; }
};

}  // namespace

std::vector<int32_t> MatchingProcesses(const ProcessTable&, std::string_view) {
  return {};
}

Swappable<ProcessControl>& ProcessControlSlot() {
  static UnsupportedProcessControl real;
  static Swappable<ProcessControl> slot(real);
  return slot;
}

}  // namespace tovrik::platform
