// Inflates Deflate64 streams (ZIP compression method 9), which no packaged
// library reads. The format is DEFLATE with three changes: a 64 KiB window,
// length code 285 meaning 3 plus 16 extra bits (lengths up to 65538), and
// distance codes 30 and 31 (14 extra bits each, distances up to 65536).
// Inflate streams: it pulls compressed bytes through `read` and pushes the
// inflated bytes through `write` in order, with fixed buffers of about
// 300 KiB, and never holds the whole stream. Bytes after the final block
// are left unread. Nothing throws beyond std::bad_alloc; no shared state.

#ifndef TOVRIK_PACKAGE_DEFLATE64_H_
#define TOVRIK_PACKAGE_DEFLATE64_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"

namespace tovrik::Deflate64 {

// Copies up to `cap` compressed bytes into `buf`; 0 at the end of input.
using ReadFn = std::function<size_t(uint8_t* buf, size_t cap)>;
// Takes the next inflated bytes; a failure stops the inflation.
using WriteFn = std::function<Status(const uint8_t* data, size_t len)>;

// Ok once the final block has ended. Fails with the failure of `write` as it
// is, or with "the Deflate64 stream is truncated" when the input ends before
// the final block does, or with "invalid Deflate64 data: <why>".
Status Inflate(const ReadFn& read, const WriteFn& write);

}  // namespace tovrik::Deflate64

#endif  // TOVRIK_PACKAGE_DEFLATE64_H_
