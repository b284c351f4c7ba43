// TempDir's folder on Windows: below the user's temporary folder, with a
// name that holds a non-ASCII letter, so that every test using it also
// shows that paths travel as UTF-8.

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "platform/path_text.h"
#include "testing/temp_dir.h"

namespace tovrik::test {

std::filesystem::path TempDir::MakeFolder() {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "tovrik-test-\xC3\xA9-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    const std::filesystem::path candidate = base / platform::PathOf(name);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
  }
  throw std::runtime_error("CreateDirectoryW failed");
}

}  // namespace tovrik::test
