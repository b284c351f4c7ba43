// A fresh temporary folder per test, removed with everything in it when the
// owner goes away; helpers to write and read files inside it.

#ifndef TOVRIK_TESTS_TESTING_TEMP_DIR_H_
#define TOVRIK_TESTS_TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovrik::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string Path(std::string_view relative = {}) const;

  // Writes `content` to `relative` (folders created), returns its full path.
  std::string Write(std::string_view relative, std::string_view content) const;
  std::string Read(std::string_view relative) const;
  // Whether `relative` names something (a link counts by its target).
  bool Exists(std::string_view relative) const;
  // The names of what the folder `relative` holds, sorted.
  std::vector<std::string> Names(std::string_view relative = {}) const;

 private:
  // A new empty folder; each system makes it its own way.
  static std::filesystem::path MakeFolder();

  std::filesystem::path path_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_TEMP_DIR_H_
