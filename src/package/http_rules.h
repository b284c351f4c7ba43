// What both download clients (libcurl on Linux, WinHTTP on Windows) share:
// which URLs they fetch, where a redirect leads, and the texts of the
// failures they describe themselves, so that both read the same. Pure;
// thread-safe; throws only std::bad_alloc.

#ifndef TOVRIK_PACKAGE_HTTP_RULES_H_
#define TOVRIK_PACKAGE_HTTP_RULES_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tovrik::HttpDownload {

// Whether `url` is an absolute http or https URL with a host.
bool IsHttpUrl(std::string_view url);

// "'<url>' is not an absolute HTTP or HTTPS URL".
std::string NotHttpUrlText(std::string_view url);

// The absolute URL that a Location of `location` leads to from `base`
// (resolved as a URI reference); nothing when it is not an HTTP(S) URL.
std::optional<std::string> RedirectTarget(std::string_view base,
                                          std::string_view location);

// "the server answered <status> <reason>" (without the reason when it is
// empty); "the connection closed before a response" for status 0.
std::string StatusText(long status, std::string_view reason);

// "no response headers within the time limit of <limit>", the limit in
// seconds when it is whole seconds, else in milliseconds.
std::string HeaderTimeLimitText(std::chrono::milliseconds limit);

}  // namespace tovrik::HttpDownload

#endif  // TOVRIK_PACKAGE_HTTP_RULES_H_
