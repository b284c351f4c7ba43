#include "package/curl_library.h"

#include <mutex>

#include "platform/dynamic_library.h"

namespace tovrik {
namespace {

// The soname of the libcurl the program is built against.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Loaded {
  CurlLibrary library{};
  std::string error;  // empty when the library is usable
};

template <typename F>
bool Bind(const platform::DynamicLibrary& library, const char* name, F* target,
          std::string* error) {
  Result<void*> symbol = library.Find(name);
  if (!symbol.ok()) {
    *error = std::string(kLibraryName) + " has no " + name;
    return false;
  }
  *target = reinterpret_cast<F>(*symbol);
  return true;
}

Loaded Load() {
  Loaded l;
  Result<platform::DynamicLibrary> loaded =
      platform::DynamicLibrary::Load(kLibraryName);
  if (!loaded.ok()) {
    l.error = "cannot " + loaded.error();  // "cannot load <name>: <reason>"
    return l;
  }
  const platform::DynamicLibrary& library = *loaded;
  CURLcode (*global_init)(long) = nullptr;
  CurlLibrary& c = l.library;
  if (!Bind(library, "curl_global_init", &global_init, &l.error) ||
      !Bind(library, "curl_easy_init", &c.easy_init, &l.error) ||
      !Bind(library, "curl_easy_setopt", &c.easy_setopt, &l.error) ||
      !Bind(library, "curl_easy_perform", &c.easy_perform, &l.error) ||
      !Bind(library, "curl_easy_getinfo", &c.easy_getinfo, &l.error) ||
      !Bind(library, "curl_easy_cleanup", &c.easy_cleanup, &l.error) ||
      !Bind(library, "curl_easy_strerror", &c.easy_strerror, &l.error)) {
    return l;
  }
  if (CURLcode init = global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
    l.error = std::string("libcurl: ") + c.easy_strerror(init);
  }
  return l;  // the library stays loaded for the rest of the process
}

}  // namespace

const CurlLibrary* LoadCurlLibrary(std::string* error) {
  static std::once_flag once;
  static Loaded* loaded = nullptr;
  std::call_once(once, [] { loaded = new Loaded(Load()); });
  if (!loaded->error.empty()) {
    *error = loaded->error;
    return nullptr;
  }
  return &loaded->library;
}

}  // namespace tovrik
