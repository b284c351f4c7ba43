#include "package/http_download.h"

#include <curl/curl.h>

#include <boost/url/parse.hpp>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "package/curl_library.h"
#include "package/http_rules.h"
#include "platform/environment.h"

namespace tovrik::HttpDownload {
namespace {

using Clock = std::chrono::steady_clock;

// What one transfer has seen so far; filled by the libcurl callbacks.
struct Transfer {
  Transfer(BodySink& s, std::chrono::milliseconds l)
      : sink(s), started(Clock::now()), limit(l) {}

  BodySink& sink;
  Clock::time_point started;
  std::chrono::milliseconds limit;
  long block_status = 0;         // status line of the header block being read
  std::string block_reason;      // its reason phrase
  bool block_redirects = false;  // the block carries a Location
  int64_t block_length = -1;     // its Content-Length, -1 when none
  bool final_headers = false;    // the final response's headers are complete
  bool timed_out = false;
  Failure abort = Failure::kNone;  // set when a callback ended the transfer
  std::string abort_error;
};

// The first of `names` set in the environment to a value that is not
// empty (libcurl counts an empty one as unset); empty when none is.
std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::optional<std::string> value = platform::GetEnv(name);
    if (value && !value->empty()) return *value;
  }
  return {};
}

// The proxy that libcurl's own lookup would take from the environment for
// `url`: <scheme>_proxy, for https then HTTPS_PROXY (HTTP_PROXY is never
// read, as a CGI request can set it), then all_proxy and ALL_PROXY.
std::string ProxyFor(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (parsed && parsed->scheme_id() == boost::urls::scheme::https) {
    return FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  }
  return FirstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
}

bool HeaderNameIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  return text::ToLowerInvariant(line.substr(0, name.size())) == name;
}

std::string_view HeaderValue(std::string_view line) {
  return text::Trim(line.substr(line.find(':') + 1));
}

// "HTTP/1.1 404 Not Found" -> 404 and "Not Found".
void ReadStatusLine(std::string_view line, Transfer& t) {
  t.block_status = 0;
  t.block_reason.clear();
  t.block_redirects = false;
  t.block_length = -1;
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  std::from_chars(rest.data(), rest.data() + rest.size(), t.block_status);
  size_t reason = rest.find(' ');
  if (reason != std::string_view::npos) {
    t.block_reason = std::string(text::Trim(rest.substr(reason + 1)));
  }
}

std::string StatusText(const Transfer& t) {
  return HttpDownload::StatusText(t.block_status, t.block_reason);
}

// The blank line that ends a header block. Interim (1xx) and followed
// redirect blocks are skipped; the final block decides the outcome.
bool EndHeaderBlock(Transfer& t) {
  const long s = t.block_status;
  if ((s >= 100 && s < 200) || (s >= 300 && s < 400 && t.block_redirects)) {
    return true;
  }
  t.final_headers = true;
  if (s < 200 || s > 299) {
    t.abort = Failure::kRequest;
    t.abort_error = StatusText(t);
    return false;
  }
  Status begun = t.sink.Begin(t.block_length);
  if (begun.ok()) return true;
  t.abort_error = begun.error();
  t.abort = Failure::kOther;
  return false;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    ReadStatusLine(line, t);
  } else if (line.empty()) {
    if (!EndHeaderBlock(t)) return 0;
  } else if (HeaderNameIs(line, "location")) {
    t.block_redirects = !HeaderValue(line).empty();
  } else if (HeaderNameIs(line, "content-length")) {
    std::string_view v = HeaderValue(line);
    int64_t length = -1;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), length);
    t.block_length =
        (ec == std::errc() && end == v.data() + v.size()) ? length : -1;
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.final_headers) return n;  // the body of a redirect being followed
  Status written = t.sink.Write(data, n);
  if (written.ok()) return n;
  t.abort_error = written.error();
  t.abort = Failure::kOther;
  return CURL_WRITEFUNC_ERROR;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.final_headers || Clock::now() - t.started < t.limit) return 0;
  t.timed_out = true;
  return 1;
}

// The loaded library. REQUIRES: Get has loaded it (it answers a failure
// when it cannot).
const CurlLibrary& Curl() {
  std::string unused;
  return *LoadCurlLibrary(&unused);
}

struct HandleDeleter {
  void operator()(CURL* h) const { Curl().easy_cleanup(h); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

// Sets libcurl options one after another until one is refused.
class Options {
 public:
  explicit Options(CURL* h) : h_(h) {}
  template <typename V>
  Options& Set(CURLoption option, V value) {
    ok_ = ok_ && Curl().easy_setopt(h_, option, value) == CURLE_OK;
    return *this;
  }
  bool ok() const { return ok_; }

 private:
  CURL* h_;
  bool ok_ = true;
};

// What every download shares: protocols, the User-Agent and TLS
// verification, which no setting turns off. Redirects are followed by
// Perform.
void SetRequestOptions(Options& o, std::chrono::milliseconds limit) {
  o.Set(CURLOPT_HTTPGET, 1L)
      .Set(CURLOPT_PROTOCOLS_STR, "http,https")
      .Set(CURLOPT_FOLLOWLOCATION, 0L)
      .Set(CURLOPT_USERAGENT, kUserAgent)
      .Set(CURLOPT_SSL_VERIFYPEER, 1L)
      .Set(CURLOPT_SSL_VERIFYHOST, 2L)
      .Set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L)
      .Set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L)
      .Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .Set(CURLOPT_NOSIGNAL, 1L)  // no SIGALRM: other threads run on
      .Set(CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBufferSize))
      .Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
}

// The URL of one request and its proxy. libcurl would read the proxy
// variables itself, with getenv, on every connection, while another thread
// may be setting variables; an explicit proxy ("" for none) and no-proxy
// list keep it off the environment.
bool SetTarget(CURL* h, const std::string& url) {
  const std::string proxy = ProxyFor(url);
  const std::string no_proxy = FirstSet({"no_proxy", "NO_PROXY"});
  Options o(h);
  o.Set(CURLOPT_URL, url.c_str())
      .Set(CURLOPT_PROXY, proxy.c_str())
      .Set(CURLOPT_NOPROXY, no_proxy.c_str());
  return o.ok();
}

void SetCallbacks(Options& o, Transfer& t, char* errors) {
  o.Set(CURLOPT_ERRORBUFFER, errors)
      .Set(CURLOPT_HEADERFUNCTION, OnHeader)
      .Set(CURLOPT_HEADERDATA, &t)
      .Set(CURLOPT_WRITEFUNCTION, OnBody)
      .Set(CURLOPT_WRITEDATA, &t)
      .Set(CURLOPT_XFERINFOFUNCTION, OnProgress)
      .Set(CURLOPT_XFERINFODATA, &t)
      .Set(CURLOPT_NOPROGRESS, 0L);
}

// Sorts the outcome of curl_easy_perform into the two kinds of failure.
GetResult Classify(CURLcode code, const Transfer& t, const char* errors) {
  if (t.abort != Failure::kNone)
    return {t.abort, t.abort_error, t.block_status};
  const bool limit_hit =
      t.timed_out || (code == CURLE_OPERATION_TIMEDOUT && !t.final_headers);
  if (limit_hit) {
    return {Failure::kOther, HeaderTimeLimitText(t.limit), 0};
  }
  std::string message = errors[0] != '\0' ? errors : Curl().easy_strerror(code);
  if (!t.final_headers) {
    // A redirect that libcurl chose not to follow ends the transfer too.
    if (code == CURLE_OK) message = StatusText(t);
    return {Failure::kRequest, message, t.block_status};
  }
  if (code != CURLE_OK) return {Failure::kOther, message, t.block_status};
  return {Failure::kNone, "", t.block_status};
}

// Where the response just read sends the client: the absolute URL of its
// Location when it is a redirect to follow, else nothing.
std::optional<std::string> RedirectTarget(CURL* h, CURLcode code,
                                          const Transfer& t) {
  if (code != CURLE_OK || t.final_headers || t.abort != Failure::kNone) {
    return std::nullopt;
  }
  char* next = nullptr;
  if (Curl().easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK ||
      next == nullptr) {
    return std::nullopt;
  }
  return std::string(next);
}

// Sends the request and follows its redirects, each hop with the proxy of
// its own scheme, as libcurl's own following would choose it.
GetResult Perform(CURL* h, std::string url, Transfer& t, char* errors) {
  for (long redirects = 0;; ++redirects) {
    if (!SetTarget(h, url)) {
      return {Failure::kOther, "libcurl could not set up the request", 0};
    }
    const CURLcode code = Curl().easy_perform(h);
    std::optional<std::string> next = RedirectTarget(h, code, t);
    if (!next) return Classify(code, t, errors);
    if (redirects == kMaxRedirects) {
      return {
          Failure::kRequest,
          "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed",
          t.block_status};
    }
    url = std::move(*next);
  }
}

}  // namespace

GetResult Get(const std::string& url, BodySink& sink,
              std::chrono::milliseconds header_time_limit) noexcept {
  try {
    if (!IsHttpUrl(url)) return {Failure::kOther, NotHttpUrlText(url), 0};
    std::string load_error;
    const CurlLibrary* library = LoadCurlLibrary(&load_error);
    if (library == nullptr) return {Failure::kOther, load_error, 0};
    Handle handle(library->easy_init());
    Transfer t(sink, header_time_limit);
    char errors[CURL_ERROR_SIZE] = {};
    Options options(handle.get());
    if (handle) {
      SetRequestOptions(options, header_time_limit);
      SetCallbacks(options, t, errors);
    }
    if (!handle || !options.ok()) {
      return {Failure::kOther, "libcurl could not set up the request", 0};
    }
    return Perform(handle.get(), url, t, errors);
  } catch (const std::exception& e) {
    return {Failure::kOther, e.what(), 0};
  }
}

}  // namespace tovrik::HttpDownload
