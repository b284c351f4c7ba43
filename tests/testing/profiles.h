// Profiles for tests that only need a name, a path and a kill pattern, and
// putting them in a table under their lower-cased names.

#ifndef TOVRIK_TESTS_TESTING_PROFILES_H_
#define TOVRIK_TESTS_TESTING_PROFILES_H_

#include <memory>
#include <optional>
#include <string>

#include "base/text.h"
#include "config/process_profile.h"

namespace tovrik::test {

// A profile `name` for the program "/bin/<name>", found by `pattern`.
inline std::shared_ptr<ProcessProfile> Profile(
    const std::string& name, std::optional<std::string> pattern) {
  auto p = std::make_shared<ProcessProfile>();
  p->Name.Set(name);
  p->Path.Set("/bin/" + name);
  p->KillPattern.Set(std::move(pattern));
  return p;
}

// Adds `p` to `table` under its lower-cased name.
inline void Add(ProcessProfiles& table, std::shared_ptr<ProcessProfile> p) {
  const std::string key = text::ToLowerInvariant(p->Name.Get());
  table.Profiles.Set(key, std::move(p));
}

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_PROFILES_H_
