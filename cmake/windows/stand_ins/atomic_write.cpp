// Stand-in for platform/atomic_write in the Windows build, until its
// ReplaceFileW form is written: every replacement fails, leaving the file
// as it was.

#include "platform/atomic_write.h"

namespace tovrik::platform {

Status WriteFileAtomically(const std::string& path, std::string_view) noexcept {
  try {
    return Status::Error("write " + path +
                         ": not supported on this system yet");
  } catch (...) {
    return Status::Error("");
  }
}

}  // namespace tovrik::platform
