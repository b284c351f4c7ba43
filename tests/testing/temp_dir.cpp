#include "testing/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/folder_tree.h"
#include "platform/path_text.h"

namespace tovrik::test {
namespace {

std::filesystem::path Below(const std::filesystem::path& root,
                            std::string_view relative) {
  return root / platform::PathOf(relative);
}

}  // namespace

TempDir::TempDir() : path_(MakeFolder()) {}

// RemoveTree, since the library's remove_all follows links on Windows.
TempDir::~TempDir() { (void)platform::RemoveTree(platform::TextOf(path_)); }

std::string TempDir::Path(std::string_view relative) const {
  return platform::TextOf(relative.empty() ? path_ : Below(path_, relative));
}

bool TempDir::Exists(std::string_view relative) const {
  return std::filesystem::exists(Below(path_, relative));
}

std::string TempDir::Write(std::string_view relative,
                           std::string_view content) const {
  const std::filesystem::path full = Below(path_, relative);
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("write failed: " + platform::TextOf(full));
  return platform::TextOf(full);
}

std::string TempDir::Read(std::string_view relative) const {
  std::ifstream in(Below(path_, relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> TempDir::Names(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(Below(path_, relative))) {
    names.push_back(platform::TextOf(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tovrik::test
