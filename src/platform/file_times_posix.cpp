/*
 * Asks statx for three times in one call and turns the birth time, or else the older of the other
 * two, into a system_clock time point.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/error_text.h"
#include "platform/file_times.h"

namespace tovrik::platform {
namespace {

std::chrono::system_clock::time_point ToTimePoint(
    const struct statx_timestamp& t) {
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(
      seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}

}  // namespace

Result<FileCreation> CreationTime(const std::string& path) {
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), 0,
              STATX_BTIME | STATX_CTIME | STATX_MTIME, &st) != 0) {
    return Status::Error(ErrnoFailure("statx", path, errno));
  }
  FileCreation result;
  // statx succeeds even when the file system has no birth time; the returned mask tells whether
  // stx_btime was filled in.
  if (st.stx_mask & STATX_BTIME) {
    result.time = ToTimePoint(st.stx_btime);
    result.is_birth_time = true;
  } else {
    result.time =
        std::min(ToTimePoint(st.stx_ctime), ToTimePoint(st.stx_mtime));
  }
  return result;
}

}  // namespace tovrik::platform
