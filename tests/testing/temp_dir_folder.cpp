// TempDir's folder on POSIX systems: made by mkdtemp below the system's
// temporary folder.

#include <stdlib.h>

#include <stdexcept>

#include "testing/temp_dir.h"

namespace tovrik::test {

std::filesystem::path TempDir::MakeFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tovrik-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return std::filesystem::canonical(pattern);
}

}  // namespace tovrik::test
