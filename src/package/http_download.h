// The one HTTP client of package downloads: a GET that follows redirects
// (at most 50 in a row), sends "User-Agent: tovrik/1.0", always verifies
// TLS certificates and host names (nothing here can turn that off), speaks
// only HTTP and HTTPS (also on redirects), and hands the body of the final
// response to a BodySink piece by piece as it arrives (each at most the
// client's receive buffer of kReceiveBufferSize bytes), so that no body is
// ever held in memory. A time limit covers the request up to the final
// response headers (connecting and every redirect included); the body that
// follows has none. Each request (each redirect hop) goes through the proxy
// that the environment names for its scheme, as libcurl would choose it
// (http_proxy; https_proxy, HTTPS_PROXY; then all_proxy, ALL_PROXY; hosts
// in no_proxy or NO_PROXY go direct), read through platform::GetEnv, so
// that a reload setting variables never races the lookup.
//
// Every call uses its own libcurl handle set up with the same options, after
// one process-wide libcurl initialisation, so concurrent downloads share the
// configuration and nothing else. On Windows the client is WinHTTP instead
// (http_download_win32.cpp), with the same rules, texts and limits, except
// that proxies are the system's own settings. Get never throws and is
// thread-safe; the sink is called on the caller's thread.

#ifndef TOVRIK_PACKAGE_HTTP_DOWNLOAD_H_
#define TOVRIK_PACKAGE_HTTP_DOWNLOAD_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"

namespace tovrik {

// Takes the body of one download.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The final response headers have arrived with a status of 200-299;
  // `content_length` is -1 when the response gives none. A failure ends
  // the download with its text.
  virtual Status Begin(int64_t content_length) = 0;
  // The next piece of the body. Same convention as Begin.
  virtual Status Write(const char* data, size_t size) = 0;
};

namespace HttpDownload {

inline constexpr std::chrono::milliseconds kHeaderTimeLimit{600'000};
inline constexpr long kMaxRedirects = 50;
// libcurl's receive buffer; as large as the curl tool's, so that a fast
// connection costs one read per 100 KB rather than per 8 KB.
inline constexpr size_t kReceiveBufferSize = 102'400;
inline constexpr char kUserAgent[] = "tovrik/1.0";

enum class Failure {
  kNone,
  // The request failed before the final response headers (no connection,
  // TLS, too many redirects) or the status is outside 200-299.
  kRequest,
  // Anything else: not an absolute HTTP(S) URL, the time limit, an error
  // of the sink, a failure while the body streams.
  kOther,
};

struct [[nodiscard]] GetResult {
  Failure failure = Failure::kNone;
  std::string error;  // empty exactly when failure is kNone
  long status = 0;    // status of the final response, 0 when none came
};

// Fetches `url` into `sink`. `header_time_limit` exists for tests; callers
// use the default.
GetResult Get(
    const std::string& url, BodySink& sink,
    std::chrono::milliseconds header_time_limit = kHeaderTimeLimit) noexcept;

}  // namespace HttpDownload
}  // namespace tovrik

#endif  // TOVRIK_PACKAGE_HTTP_DOWNLOAD_H_
