// The names of the new files that a whole-file rewrite makes beside the
// file it replaces: ".<name>.tmp-<pid>-<counter>", so that the next rewrite
// can tell which writer made one and remove those that ended mid-rewrite.
// Shared by both systems' rewrites. Pure; thread-safe; throws only
// std::bad_alloc.

#ifndef TOVRIK_PLATFORM_TEMP_SIBLING_H_
#define TOVRIK_PLATFORM_TEMP_SIBLING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrik::platform {

// ".<file_name>.tmp-": the writer's process id, "-" and a counter follow.
std::string TempSiblingPrefix(std::string_view file_name);

// The process id in `name` when it is "<prefix><pid>-<counter>" (both
// decimal, the pid above 0); nothing for any other name.
std::optional<uint32_t> TempSiblingOwner(std::string_view name,
                                         std::string_view prefix);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_TEMP_SIBLING_H_
