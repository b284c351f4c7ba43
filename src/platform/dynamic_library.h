// Loads a shared library into the process by name and looks up its
// functions. A library once loaded stays loaded for the rest of the process:
// the functions taken from it may be called at any time, so nothing is ever
// unloaded. The system's search rules find the library (its soname on Linux,
// its DLL name on Windows). Failures come back as results with
// "<operation> <name>: <reason>" texts; nothing throws beyond
// std::bad_alloc. Thread-safe.

#ifndef TOVRIK_PLATFORM_DYNAMIC_LIBRARY_H_
#define TOVRIK_PLATFORM_DYNAMIC_LIBRARY_H_

#include <string>

#include "base/status.h"

namespace tovrik::platform {

class DynamicLibrary {
 public:
  // The library `name`, its references resolved now; fails with
  // "load <name>: <reason>".
  static Result<DynamicLibrary> Load(const std::string& name);

  // The address of `symbol` in this library (never null); fails with
  // "look up <symbol>: <reason>" when the library has none.
  Result<void*> Find(const std::string& symbol) const;

  const std::string& name() const { return name_; }

 private:
  DynamicLibrary(void* handle, std::string name)
      : handle_(handle), name_(std::move(name)) {}

  void* handle_;  // the system's handle; never released
  std::string name_;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_DYNAMIC_LIBRARY_H_
