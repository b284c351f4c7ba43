#include "platform/temp_sibling.h"

#include <charconv>

namespace tovrik::platform {

std::string TempSiblingPrefix(std::string_view file_name) {
  return "." + std::string(file_name) + ".tmp-";
}

std::optional<uint32_t> TempSiblingOwner(std::string_view name,
                                         std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view counter = name.substr(dash + 1);
  uint32_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid == 0 ||
      counter.empty() ||
      counter.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace tovrik::platform
