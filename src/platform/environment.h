// The process environment block. Every read and write of it in this program
// goes through these functions, which share one lock, so that a load that
// sets variables never races a lookup or the copy made for a child process.
// OverlayEnvironment works on such a copy. The limits of what a started
// program can receive let callers keep out what would make every start fail.
// Thread-safe; never throws beyond std::bad_alloc.

#ifndef TOVRIK_PLATFORM_ENVIRONMENT_H_
#define TOVRIK_PLATFORM_ENVIRONMENT_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tovrik::platform {

// The longest "NAME=value" entry, its terminating NUL included, that a
// started program can receive in its environment (Linux: MAX_ARG_STRLEN).
#ifdef _WIN32
inline constexpr size_t kMaxEnvironmentEntry = 32767;
#else
inline constexpr size_t kMaxEnvironmentEntry = 128 * 1024;
#endif

// Bytes that a started program's arguments and environment may take in all,
// entries, their NULs and their pointers together, under this process's
// current stack limit (Linux: a quarter of it, at least 128 KiB and at most
// 6 MiB; 2 MiB under the default 8 MiB limit).
size_t ChildArgumentSpace();

// Why a started program could not receive the variable `name` set to
// `value`, or nothing: a NUL in either (the entry would end there), or an
// entry longer than kMaxEnvironmentEntry. Pure.
std::optional<std::string> EnvironmentEntryProblem(std::string_view name,
                                                   std::string_view value);

// The value of the variable `name`, absent when it is not set.
std::optional<std::string> GetEnv(const std::string& name);

// Sets `name` to `value`, replacing any earlier value. Fails for names the
// system refuses (empty, holding "=" or NUL) and values holding NUL.
Status SetEnv(const std::string& name, const std::string& value);

// Success when SetEnv may pass `name` and `value` to the system, else the
// failure SetEnv gives for them. Pure.
Status CheckVariable(const std::string& name, const std::string& value);

// A copy of the whole block as "NAME=value" texts, in the system's order.
std::vector<std::string> EnvironmentSnapshot();

// Whether the "NAME=value" text `entry` sets the variable `name`, names
// compared as the system compares them: exactly on POSIX systems, without
// regard to case on Windows. Pure.
bool EntrySetsVariable(std::string_view entry, std::string_view name);

// Calls `read` while no thread of this program changes the environment, for
// library calls that read it on their own (newlocale with "", say). `read`
// must not call the functions above.
void WhileEnvironmentUnchanged(const std::function<void()>& read);

// Sets each (name, value) of `pairs`, in order, in `block` ("NAME=value"
// texts): every entry of that name (EntrySetsVariable) is dropped and
// "name=value" appended, so a later pair wins. Pure.
template <typename Pairs>
void OverlayEnvironment(std::vector<std::string>& block, const Pairs& pairs) {
  for (const auto& pair : pairs) {
    const auto& name = pair.first;  // a named copy: lambdas of some
                                    // compilers cannot capture bindings
    std::erase_if(block, [&](const std::string& entry) {
      return EntrySetsVariable(entry, name);
    });
    block.push_back(name + "=" + pair.second);
  }
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ENVIRONMENT_H_
