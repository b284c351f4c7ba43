#include "package/http_rules.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace tovrik::HttpDownload {

bool IsHttpUrl(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  auto id = parsed->scheme_id();
  return (id == boost::urls::scheme::http ||
          id == boost::urls::scheme::https) &&
         parsed->has_authority() && !parsed->host().empty();
}

std::string NotHttpUrlText(std::string_view url) {
  return "'" + std::string(url) + "' is not an absolute HTTP or HTTPS URL";
}

std::optional<std::string> RedirectTarget(std::string_view base,
                                          std::string_view location) {
  auto from = boost::urls::parse_uri(base);
  auto ref = boost::urls::parse_uri_reference(location);
  if (!from || !ref) return std::nullopt;
  boost::urls::url target;
  if (!boost::urls::resolve(*from, *ref, target)) return std::nullopt;
  target.remove_fragment();
  std::string text(target.buffer());
  if (!IsHttpUrl(text)) return std::nullopt;
  return text;
}

std::string StatusText(long status, std::string_view reason) {
  if (status == 0) return "the connection closed before a response";
  std::string text = "the server answered " + std::to_string(status);
  if (!reason.empty()) text += " " + std::string(reason);
  return text;
}

std::string HeaderTimeLimitText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string span;
  if (ms == 1000) {
    span = "1 second";
  } else if (ms % 1000 == 0) {
    span = std::to_string(ms / 1000) + " seconds";
  } else {
    span = std::to_string(ms) + " milliseconds";
  }
  return "no response headers within the time limit of " + span;
}

}  // namespace tovrik::HttpDownload
