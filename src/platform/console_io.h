// The few system calls under the console streams of console.h, one set per
// system, so that the streams themselves are written once. Internal to
// platform/. Thread-safe as the system calls are.

#ifndef TOVRIK_PLATFORM_CONSOLE_IO_H_
#define TOVRIK_PLATFORM_CONSOLE_IO_H_

#include <cstddef>
#include <cstdio>

namespace tovrik::platform {

// Holds and releases the stdio lock of `stream` around a write and flush.
void LockStream(std::FILE* stream) noexcept;
void UnlockStream(std::FILE* stream) noexcept;

// Reads up to `size` bytes, retrying interrupted reads: the count, 0 at the
// end of the data, or -1 with errno set.
long ReadDescriptor(int fd, char* buffer, size_t size) noexcept;

// The descriptor of standard input.
int StandardInputDescriptor() noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CONSOLE_IO_H_
