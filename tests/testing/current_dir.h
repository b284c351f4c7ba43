// Makes a folder the current one for the life of the object and restores
// the old one after, for tests of code that finds its files there (the
// environment file). The current folder is process-wide: not for tests that
// run threads which depend on it changing.

#ifndef TOVRIK_TESTS_TESTING_CURRENT_DIR_H_
#define TOVRIK_TESTS_TESTING_CURRENT_DIR_H_

#include <filesystem>

namespace tovrik::test {

class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_CURRENT_DIR_H_
