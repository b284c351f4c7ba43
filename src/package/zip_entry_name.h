// Turns a ZIP entry's name into the plain path segments it is written to
// below the extraction folder, refusing every name that could leave it.
// "\" counts as a separator like "/". Empty and "." segments change nothing
// and are dropped; a ".." segment takes back the segment before it, so
// "a/../b" is written as "b". Refused: a NUL byte, an absolute name ("/x",
// "\x", "//server/share"), a drive letter ("C:x"), and a ".." that would
// climb above the folder ("../x", "a/../../x"). A name ending in a
// separator is a folder; a file entry must end in a file's name (not "",
// ".", "a/." or "a/.."). Pure; thread-safe.

#ifndef TOVRIK_PACKAGE_ZIP_ENTRY_NAME_H_
#define TOVRIK_PACKAGE_ZIP_ENTRY_NAME_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tovrik::Zip {

struct EntryPath {
  std::vector<std::string> segments;  // none is "", ".", ".." or holds "/"
  bool is_folder = false;             // the name ends in a separator
};

// The path, or why the name is refused ("names no file").
Result<EntryPath> ParseEntryName(std::string_view name);

}  // namespace tovrik::Zip

#endif  // TOVRIK_PACKAGE_ZIP_ENTRY_NAME_H_
