// The WinHTTP form of the download client. Redirects are followed here, not
// by WinHTTP, so that both systems follow the same responses (any 3xx with a
// Location, to HTTP(S) only, at most kMaxRedirects in a row) and each hop
// gets what is left of the time limit: before each call that waits for the
// server, every WinHTTP time-out of the request is set to the time left, and
// once the final headers are in they are lifted for the body. TLS is
// verified by WinHTTP against the system's certificate store; no flag that
// relaxes it is ever set. Proxies are the system's own settings (the
// environment variables are not read on Windows). Each call opens its own
// session.

#include <windows.h>
// winhttp.h needs the types of windows.h first.
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "package/http_download.h"
#include "package/http_rules.h"
#include "platform/wide_text_win32.h"

namespace tovrik::HttpDownload {
namespace {

using Clock = std::chrono::steady_clock;

struct HandleCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, HandleCloser>;

// What the WinHTTP errors a download meets mean, for systems whose
// winhttp.dll carries no message text (Wine's).
const char* KnownWinHttpError(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "The request timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "No connection to the server could be made";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection to the server was reset or ended";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server's response could not be read";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "The server's certificate failed verification";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "The server's certificate is not issued by a trusted authority";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "The server's certificate names another host";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "The server's certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "The server's certificate has been revoked";
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return "The server's certificate is invalid";
    default:
      return nullptr;
  }
}

// The text of a WinHTTP error code (its messages live in winhttp.dll), or
// of a system one, with the code.
std::string ErrorText(DWORD code) {
  const std::string code_text = "WinHTTP error " + std::to_string(code);
  std::string text = platform::Win32MessageText(code, L"winhttp.dll");
  if (text.empty()) {
    const char* known = KnownWinHttpError(code);
    if (known == nullptr) return code_text;
    text = known;
  }
  return text + " (" + code_text + ")";
}

Internet OpenSession() {
  // The system's proxy settings where the system has them (Windows 8.1 on),
  // else WinHTTP's own.
  for (DWORD access : {static_cast<DWORD>(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY),
                       static_cast<DWORD>(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY)}) {
    Internet session(WinHttpOpen(platform::Widen(kUserAgent).c_str(), access,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                 0));
    if (session) return session;
  }
  return Internet();
}

// One request of the chain, with what its final headers said.
struct Hop {
  Internet connection;
  Internet request;
  long status = 0;
  std::string reason;
  std::optional<std::string> location;
  int64_t content_length = -1;
};

// The value of header `query` of the received response, or nothing.
std::optional<std::wstring> Header(HINTERNET request, DWORD query) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX,
                           value.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

void ReadHeaders(Hop& hop) {
  const std::string status = platform::Narrow(
      Header(hop.request.get(), WINHTTP_QUERY_STATUS_CODE).value_or(L""));
  std::from_chars(status.data(), status.data() + status.size(), hop.status);
  hop.reason = platform::Narrow(
      Header(hop.request.get(), WINHTTP_QUERY_STATUS_TEXT).value_or(L""));
  if (auto location = Header(hop.request.get(), WINHTTP_QUERY_LOCATION)) {
    hop.location = platform::Narrow(*location);
  }
  if (auto length = Header(hop.request.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
    const std::string text = platform::Narrow(*length);
    int64_t value = -1;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) {
      hop.content_length = value;
    }
  }
}

// Sets every time-out of `request` to what is left until `deadline`
// (WinHTTP counts 0 as no limit, so at least 1 ms); false when nothing is
// left.
bool LimitTo(HINTERNET request, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  if (left.count() <= 0) return false;
  const int ms = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
  // The wait for the response headers has a time-out of its own.
  DWORD headers_ms = static_cast<DWORD>(ms);
  return WinHttpSetTimeouts(request, ms, ms, ms, ms) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                          &headers_ms, sizeof(headers_ms));
}

// Opens the request of `url` (already known to be HTTP(S)); the WinHTTP
// error code when it cannot.
DWORD OpenRequest(HINTERNET session, const std::string& url, Hop& hop) {
  std::wstring wide = platform::Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0,
                       &parts)) {
    return GetLastError();
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const std::wstring::size_type fragment = target.find(L'#');
  if (fragment != std::wstring::npos) target.erase(fragment);
  if (target.empty()) target = L"/";
  hop.connection.reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!hop.connection) return GetLastError();
  const DWORD flags =
      parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  hop.request.reset(WinHttpOpenRequest(
      hop.connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!hop.request) return GetLastError();
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(hop.request.get(), WINHTTP_OPTION_REDIRECT_POLICY,
                        &never, sizeof(never))) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

// Sends one request and waits for its final headers. Fills `failed` and
// returns false when that did not happen in time or at all.
bool Exchange(HINTERNET session, const std::string& url,
              Clock::time_point deadline, std::chrono::milliseconds limit,
              Hop& hop, GetResult& failed) {
  const DWORD opened = OpenRequest(session, url, hop);
  if (opened != ERROR_SUCCESS) {
    failed = {Failure::kOther,
              "WinHTTP could not set up the request: " + ErrorText(opened), 0};
    return false;
  }
  bool sent =
      LimitTo(hop.request.get(), deadline) &&
      WinHttpSendRequest(hop.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                         WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
      LimitTo(hop.request.get(), deadline) &&
      WinHttpReceiveResponse(hop.request.get(), nullptr);
  if (sent) {
    ReadHeaders(hop);
    return true;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT || Clock::now() >= deadline) {
    failed = {Failure::kOther, HeaderTimeLimitText(limit), 0};
  } else {
    failed = {Failure::kRequest, ErrorText(code), 0};
  }
  return false;
}

// Streams the body of the final response into `sink`, with no time limit.
GetResult ReadBody(HINTERNET request, BodySink& sink, long status) {
  if (!WinHttpSetTimeouts(request, 0, 0, 0, 0)) {
    return {Failure::kOther, ErrorText(GetLastError()), status};
  }
  std::vector<char> buffer(kReceiveBufferSize);
  while (true) {
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &got)) {
      return {Failure::kOther, ErrorText(GetLastError()), status};
    }
    if (got == 0) return {Failure::kNone, "", status};
    Status written = sink.Write(buffer.data(), got);
    if (!written.ok()) return {Failure::kOther, written.error(), status};
  }
}

GetResult Fetch(HINTERNET session, std::string url, BodySink& sink,
                std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (long redirects = 0;; ++redirects) {
    Hop hop;
    GetResult failed;
    if (!Exchange(session, url, deadline, limit, hop, failed)) return failed;
    if (hop.status >= 300 && hop.status < 400 && hop.location &&
        !hop.location->empty()) {
      std::optional<std::string> next = RedirectTarget(url, *hop.location);
      if (!next) {
        return {Failure::kRequest,
                "the server redirected to '" + *hop.location +
                    "', which is not an HTTP or HTTPS URL",
                hop.status};
      }
      if (redirects == kMaxRedirects) {
        return {Failure::kRequest,
                "Maximum (" + std::to_string(kMaxRedirects) +
                    ") redirects followed",
                hop.status};
      }
      url = std::move(*next);
      continue;
    }
    if (hop.status < 200 || hop.status > 299) {
      return {Failure::kRequest, StatusText(hop.status, hop.reason),
              hop.status};
    }
    Status begun = sink.Begin(hop.content_length);
    if (!begun.ok()) return {Failure::kOther, begun.error(), hop.status};
    return ReadBody(hop.request.get(), sink, hop.status);
  }
}

}  // namespace

GetResult Get(const std::string& url, BodySink& sink,
              std::chrono::milliseconds header_time_limit) noexcept {
  try {
    if (!IsHttpUrl(url)) return {Failure::kOther, NotHttpUrlText(url), 0};
    Internet session = OpenSession();
    if (!session) {
      return {
          Failure::kOther,
          "WinHTTP could not set up the request: " + ErrorText(GetLastError()),
          0};
    }
    return Fetch(session.get(), url, sink, header_time_limit);
  } catch (const std::exception& e) {
    return {Failure::kOther, e.what(), 0};
  }
}

}  // namespace tovrik::HttpDownload
