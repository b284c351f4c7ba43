// The text of an errno value ("No such file or directory"): the <reason>
// of the "<operation> <path>: <reason>" errors that code calling the system
// directly returns. Pure; thread-safe; throws only std::bad_alloc.

#ifndef TOVRIK_PLATFORM_ERROR_TEXT_H_
#define TOVRIK_PLATFORM_ERROR_TEXT_H_

#include <string>
#include <system_error>

namespace tovrik::platform {

inline std::string ErrnoText(int err) {
  return std::generic_category().message(err);
}

// "<op> <path>: <reason of err>".
inline std::string ErrnoFailure(const char* op, const std::string& path,
                                int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ERROR_TEXT_H_
