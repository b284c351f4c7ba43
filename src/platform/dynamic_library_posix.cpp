#include <dlfcn.h>

#include "platform/dynamic_library.h"

namespace tovrik::platform {
namespace {

// The reason of the last dl* failure on this thread.
std::string LastDlError() {
  const char* why = dlerror();
  return why != nullptr ? why : "unknown";
}

}  // namespace

Result<DynamicLibrary> DynamicLibrary::Load(const std::string& name) {
  // RTLD_LOCAL: the library's symbols serve only the lookups made here.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return Result<DynamicLibrary>::Error("load " + name + ": " + LastDlError());
  }
  return DynamicLibrary(handle, name);
}

Result<void*> DynamicLibrary::Find(const std::string& symbol) const {
  dlerror();  // clears an earlier failure, so that the reason is this one's
  void* address = dlsym(handle_, symbol.c_str());
  if (address == nullptr) {
    return Result<void*>::Error("look up " + symbol + ": " + LastDlError());
  }
  return address;
}

}  // namespace tovrik::platform
