// libcurl, loaded into the process when the first download needs it rather
// than at program start: the library and the TLS and authentication
// libraries it brings account for about half of the server's resident
// memory, and most runs never download. The functions the download client
// uses are looked up once; curl_global_init runs once with them. Thread-safe;
// never throws beyond std::bad_alloc.

#ifndef TOVRIK_PACKAGE_CURL_LIBRARY_H_
#define TOVRIK_PACKAGE_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <string>

namespace tovrik {

struct CurlLibrary {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

// The loaded and initialised library, or nullptr with `*error` saying why
// it cannot be used.
const CurlLibrary* LoadCurlLibrary(std::string* error);

}  // namespace tovrik

#endif  // TOVRIK_PACKAGE_CURL_LIBRARY_H_
