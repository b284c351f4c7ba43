#include "server/route_table.h"

#include <algorithm>

#include "base/text.h"

namespace tovrik::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `s` with its percent-escapes decoded; a "%" that does not begin a valid
// escape stays as written.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = -1, lo = -1;
    // Both digits must lie inside `s`: "%41" becomes "A", while "%4" at the end keeps its "%".
    if (s[i] == '%' && i + 2 < s.size()) {
      hi = HexValue(s[i + 1]);
      lo = HexValue(s[i + 2]);
    }
    if (hi < 0 || lo < 0) {
      out.push_back(s[i]);
      continue;
    }
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

std::string_view TrimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> SplitPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    segments.push_back(PercentDecode(path.substr(
        start, slash == std::string_view::npos ? slash : slash - start)));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

bool IsJsonMediaType(std::string_view content_type) {
  std::string_view media =
      TrimAscii(content_type.substr(0, content_type.find(';')));
  size_t slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view type = media.substr(0, slash);
  std::string_view subtype = media.substr(slash + 1);
  if (!EqualsIgnoringAsciiCase(type, "application")) return false;
  if (EqualsIgnoringAsciiCase(subtype, "json")) return true;
  return subtype.size() > 5 &&
         EqualsIgnoringAsciiCase(subtype.substr(subtype.size() - 5), "+json");
}

void RouteTable::Add(Route route) {
  Compiled c;
  for (std::string& s : SplitPath(route.pattern)) {
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}') {
      // Taken before the push_back below, so the size is this segment's own index.
      c.parameter_index = static_cast<int>(c.segments.size());
      s.clear();
    }
    c.segments.push_back(std::move(s));
  }
  // Both lists grow together; Select relies on the same index in each.
  routes_.push_back(std::move(route));
  compiled_.push_back(std::move(c));
}

RouteSelection RouteTable::Select(std::string_view method,
                                  std::string_view path) const {
  RouteSelection selection;
  const std::vector<std::string> segments = SplitPath(path);
  bool path_matched = false;
  int best_rank = -1;
  for (size_t r = 0; r < routes_.size(); ++r) {
    const Compiled& c = compiled_[r];
    if (c.segments.size() != segments.size()) continue;
    bool match = true;
    for (size_t i = 0; i < c.segments.size() && match; ++i) {
      match = static_cast<int>(i) == c.parameter_index
                  ? !segments[i].empty()
                  : EqualsIgnoringAsciiCase(c.segments[i], segments[i]);
    }
    if (!match) continue;
    // Set before the method check, which is what separates 405 from 404.
    path_matched = true;
    if (routes_[r].method != method) continue;
    // A literal segment at the parameter's place ranks higher.
    int rank = c.parameter_index < 0 ? 1 : 0;
    // On equal rank the route added first stays.
    if (rank <= best_rank) continue;
    best_rank = rank;
    selection.kind = RouteSelection::Kind::kMatched;
    // Points into routes_, so a later Add may leave it dangling.
    selection.route = &routes_[r];
    // Clears what a lower-ranked match left: for POST "/api/update/all" the "{profileName}" route
    // may have stored "all" before the literal one wins.
    selection.route_value.reset();
    if (c.parameter_index >= 0) {
      selection.route_value = segments[static_cast<size_t>(c.parameter_index)];
    }
  }
  if (selection.kind != RouteSelection::Kind::kMatched) {
    selection.kind = path_matched ? RouteSelection::Kind::kMethodNotAllowed
                                  : RouteSelection::Kind::kNotFound;
  }
  return selection;
}

}  // namespace tovrik::server
