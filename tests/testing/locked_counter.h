// The work of a FileLock holder in the tests that count lost updates: read
// a number from a file and write it back one higher, under the lock, by
// WriteFileAtomically. Holders on threads or in processes that all do this
// leave the sum of their counts when none loses an increment.

#ifndef TOVRIK_TESTS_TESTING_LOCKED_COUNTER_H_
#define TOVRIK_TESTS_TESTING_LOCKED_COUNTER_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/atomic_write.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace tovrik::test {

// Adds one to the number in the file at `path`, `times` times.
inline void IncrementUnderLock(const std::string& path, int times) {
  for (int i = 0; i < times; ++i) {
    platform::FileLock lock;
    Status locked = lock.Lock(path, /*create=*/false);
    ASSERT_TRUE(locked.ok()) << locked.error();
    Result<std::string> n = platform::ReadWholeFile(path);
    ASSERT_TRUE(n.ok()) << n.status().error();
    Status written =
        platform::WriteFileAtomically(path, std::to_string(std::stoi(*n) + 1));
    ASSERT_TRUE(written.ok()) << written.error();
  }
}

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_LOCKED_COUNTER_H_
