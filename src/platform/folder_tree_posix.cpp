/*
 * Deletes through the standard library, returning failures in ec and dropping the count of
 * entries.
 */
#include <filesystem>

#include "platform/folder_tree.h"
#include "platform/path_text.h"

namespace tovrik::platform {

std::error_code RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(PathOf(path), ec);
  return ec;
}

}  // namespace tovrik::platform
