// Reads back what the profile editor wrote: the names of an env file's
// profile blocks by number, for tests that install concurrently and then
// check that every block landed under a number of its own.

#ifndef TOVRIK_TESTS_TESTING_ENV_FILE_H_
#define TOVRIK_TESTS_TESTING_ENV_FILE_H_

#include <charconv>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "config/env_syntax.h"

namespace tovrik::test {

// Number to name of every "PROCESS_<n>_NAME=" line in `content`.
inline std::map<int, std::string> NamesByNumber(std::string_view content) {
  std::map<int, std::string> names;
  constexpr std::string_view kPrefix = "PROCESS_", kSuffix = "_NAME=";
  for (const std::string& line : EnvSyntax::SplitLines(content)) {
    if (!line.starts_with(kPrefix) || line.size() <= kPrefix.size()) continue;
    const char* digits = line.data() + kPrefix.size();
    int n = 0;
    auto [end, ec] = std::from_chars(digits, line.data() + line.size(), n);
    std::string_view rest(end, line.data() + line.size() - end);
    // Only numbers the editor writes: no sign, no leading zero.
    if (ec != std::errc() || *digits < '1' || *digits > '9' ||
        !rest.starts_with(kSuffix)) {
      continue;
    }
    names[n] = std::string(rest.substr(kSuffix.size()));
  }
  return names;
}

// The names of `by_number`, which must hold exactly the numbers 1 to its
// size; an empty set when a number is missing.
inline std::set<std::string> NamesNumberedFromOne(
    const std::map<int, std::string>& by_number) {
  std::set<std::string> names;
  int expected = 1;
  for (const auto& [n, name] : by_number) {
    if (n != expected++) return {};
    names.insert(name);
  }
  return names;
}

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_ENV_FILE_H_
