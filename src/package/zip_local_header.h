// Reads the local header in front of an entry's data and checks it against
// the central directory entry: signature, name, method, encryption, and the
// CRC-32 and sizes unless they are deferred to a data descriptor. The header
// and the data must end by the entry's data limit (zip_directory.h), which
// is what keeps entries from overlapping each other or the directory. Nothing
// throws beyond std::bad_alloc; no shared state.

#ifndef TOVRIK_PACKAGE_ZIP_LOCAL_HEADER_H_
#define TOVRIK_PACKAGE_ZIP_LOCAL_HEADER_H_

#include <cstdint>

#include "base/status.h"
#include "package/zip_directory.h"
#include "package/zip_source.h"

namespace tovrik::Zip {

// Where the entry's compressed data begins.
Result<uint64_t> LocateData(ByteSource& source, const Entry& entry);

}  // namespace tovrik::Zip

#endif  // TOVRIK_PACKAGE_ZIP_LOCAL_HEADER_H_
