/*
 * Opens libcurl at run time and fills a table of function pointers from it. The first call of
 * LoadCurlLibrary runs Load, which binds the symbols and then initialises the library. Later calls
 * get the same outcome, so a failed load is not tried again.
 */
#include "supervision/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tovrik {
namespace {

// The soname of the libcurl the program is built against.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Loaded {
  CurlLibrary library{};
  std::string error;  // empty when the library is usable
};

template <typename F>
bool Bind(void* handle, const char* name, F* target, std::string* error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    *error = std::string(kLibraryName) + " has no " + name;
    return false;
  }
  *target = reinterpret_cast<F>(symbol);
  return true;
}

Loaded Load() {
  Loaded l;
  // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, rather than at a
  // first call.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    l.error = std::string("cannot load ") + kLibraryName + ": " + (why ? why : "unknown");
    return l;
  }
  CURLcode (*global_init)(long) = nullptr;
  CurlLibrary& c = l.library;
  // The chain stops at the first missing symbol, which the error then names. easy_strerror must be
  // bound before global_init runs, as its failure text needs it.
  if (!Bind(handle, "curl_global_init", &global_init, &l.error) ||
      !Bind(handle, "curl_easy_init", &c.easy_init, &l.error) ||
      !Bind(handle, "curl_easy_setopt", &c.easy_setopt, &l.error) ||
      !Bind(handle, "curl_easy_perform", &c.easy_perform, &l.error) ||
      !Bind(handle, "curl_easy_getinfo", &c.easy_getinfo, &l.error) ||
      !Bind(handle, "curl_easy_cleanup", &c.easy_cleanup, &l.error) ||
      !Bind(handle, "curl_easy_strerror", &c.easy_strerror, &l.error)) {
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
  // Not freed, so the returned table stays valid even while statics are destroyed at exit.
  static Loaded* loaded = nullptr;
  std::call_once(once, [] { loaded = new Loaded(Load()); });
  if (!loaded->error.empty()) {
    *error = loaded->error;
    return nullptr;
  }
  return &loaded->library;
}

}  // namespace tovrik
