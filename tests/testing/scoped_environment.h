// Guards for the process-wide configuration that tests change: the process
// environment block and the settings table that EnvLoader fills (and copies
// into that block). Each guard records what it finds and puts it back when
// it goes away, so that a test leaves no variable, setting or proxy behind
// for the next test of the same process. Create and destroy a guard while no
// other thread of the test reads or writes the environment.

#ifndef TOVRIK_TESTS_TESTING_SCOPED_ENVIRONMENT_H_
#define TOVRIK_TESTS_TESTING_SCOPED_ENVIRONMENT_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tovrik::test {

// Every proxy variable that a download client may read.
inline constexpr const char* kProxyVariables[] = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
    "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Restores the whole environment block on destruction: variables added
// since are removed, changed or removed ones get their old values back.
class ScopedEnvironment {
 public:
  ScopedEnvironment();
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Sets or removes a variable for the guard's lifetime; the test fails
  // when the system refuses.
  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

  // Removes every proxy variable, so that clients reach loopback servers
  // directly whatever the caller of the tests had set.
  void ClearProxies();

 protected:
  const std::vector<std::string>& saved() const { return saved_; }

 private:
  std::vector<std::string> saved_;  // "NAME=value" entries, sorted
};

// A test's own settings: the settings table starts empty, the services
// root unfixed and the environment without the variables that settings
// lookups fall back to (the program's keys: PROCESS_<n>_..., API_...,
// GUARDIAN_..., LOG_..., VERSION_..., SERVICES_DOWNLOAD_PATH,
// AUTO_START_ENABLED). On destruction the table and the root are emptied
// again and the environment block restored as ScopedEnvironment does (a
// load copies the table into it).
class ScopedSettings : public ScopedEnvironment {
 public:
  ScopedSettings();
  // Applies each line as a line of the environment file would be.
  explicit ScopedSettings(std::initializer_list<std::string_view> lines);
  ~ScopedSettings();

  void Apply(std::initializer_list<std::string_view> lines);
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SCOPED_ENVIRONMENT_H_
