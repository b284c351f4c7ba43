#include "testing/child_environment.h"

#include <string_view>

#include "platform/environment.h"

namespace tovrik::test {
namespace {

constexpr std::string_view kKeptNames[] = {"PATH", "HOME",   "TMPDIR",
                                           "LANG", "LC_ALL", "LC_CTYPE",
                                           "TZ",   "USER",   "LOGNAME"};
// Sanitizer run-time options, so that a sanitizer build's children report
// the way the test run asked for.
constexpr std::string_view kKeptPrefixes[] = {"ASAN_", "UBSAN_", "TSAN_",
                                              "LSAN_"};

}  // namespace

bool KeptForChildren(const std::string& name) {
  for (std::string_view kept : kKeptNames) {
    if (name == kept) return true;
  }
  for (std::string_view prefix : kKeptPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

std::vector<std::string> ScrubbedEnvironment() {
  std::vector<std::string> block;
  // Read under the environment lock: a test may load env files in-process
  // (which sets variables) while it starts programs.
  for (std::string& entry : platform::EnvironmentSnapshot()) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && KeptForChildren(entry.substr(0, eq))) {
      block.push_back(std::move(entry));
    }
  }
  return block;
}

}  // namespace tovrik::test
