// Stand-in for package/http_download in the Windows build, until its
// WinHTTP form is written (the libcurl one is Linux-only): every download
// fails before it connects.

#include "package/http_download.h"

namespace tovrik::HttpDownload {

GetResult Get(const std::string& url, BodySink&,
              std::chrono::milliseconds) noexcept {
  GetResult result;
  result.failure = Failure::kOther;
  try {
    result.error = "download " + url +
                   ": package downloads are not supported on this "
                   "system yet";
  } catch (...) {
  }
  return result;
}

}  // namespace tovrik::HttpDownload
