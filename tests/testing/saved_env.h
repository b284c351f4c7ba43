// Keeps the values of some environment variables and puts them back (or
// unsets them again) when it goes, for tests that change the manager's own
// environment. Put sets or unsets one variable under the environment lock.

#ifndef TOVRIK_TESTS_TESTING_SAVED_ENV_H_
#define TOVRIK_TESTS_TESTING_SAVED_ENV_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "testing/unset_env.h"

namespace tovrik::test {

class SavedEnv {
 public:
  explicit SavedEnv(std::vector<std::string> names) {
    for (std::string& name : names) {
      std::optional<std::string> value = platform::GetEnv(name);
      saved_.emplace_back(std::move(name), std::move(value));
    }
  }
  ~SavedEnv() {
    for (const auto& [name, value] : saved_) Put(name, value);
  }
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

  // Sets `name` to `value`, or unsets it when there is none.
  static void Put(const std::string& name,
                  const std::optional<std::string>& value) {
    if (value) {
      (void)platform::SetEnv(name, *value);
    } else {
      (void)UnsetEnv(name);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SAVED_ENV_H_
