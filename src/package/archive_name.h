// The file name under which a package is saved in the services root, taken
// from its URL: the URL's path with percent-escapes decoded, what follows
// its last "/". No extension is added. When that is blank the name is the
// profile's name + ".zip".
//
// The name always stays one entry of the services root. Decoding can bring
// back characters that the URL kept escaped, so the last piece is also cut
// after a decoded "\" (a separator on Windows), and a piece that is "." or
// ".." or holds a NUL counts as blank: "http://h/%2E%2E" and "http://h/a/.."
// both give Name + ".zip". A fallback name whose profile name is not a
// plain name (install_paths.h) is refused. Pure; nothing throws beyond
// std::bad_alloc.

#ifndef TOVRIK_PACKAGE_ARCHIVE_NAME_H_
#define TOVRIK_PACKAGE_ARCHIVE_NAME_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace tovrik::ArchiveName {

// The file name; fails when `url` is not an absolute URL (any scheme) or
// when the name would not be a plain file name.
Result<std::string> FromUrl(std::string_view url,
                            const std::string& profile_name);

}  // namespace tovrik::ArchiveName

#endif  // TOVRIK_PACKAGE_ARCHIVE_NAME_H_
