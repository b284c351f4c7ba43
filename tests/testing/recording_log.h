// Captures what the program logs through LoggerHelper while it lives: it
// installs a shared logging set-up with a recording sink (minimum level
// Debug) and puts back the set-up it replaced on destruction. Entries are
// kept as "<level>|<category>|<message>" texts, with "|<error>" appended
// when an error is attached. Thread-safe.

#ifndef TOVRIK_TESTS_TESTING_RECORDING_LOG_H_
#define TOVRIK_TESTS_TESTING_RECORDING_LOG_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/logger.h"
#include "testing/recording_sink.h"

namespace tovrik::test {

class RecordingLog {
 public:
  RecordingLog();
  ~RecordingLog();
  RecordingLog(const RecordingLog&) = delete;
  RecordingLog& operator=(const RecordingLog&) = delete;

  // Every entry so far, in order.
  std::vector<std::string> Entries() const;
  // The entries of `category` only.
  std::vector<std::string> Entries(const std::string& category) const;
  // Every entry so far, whole.
  std::vector<RecordedEntry> Records() const { return sink_->entries(); }
  // The messages of `category`, in order.
  std::vector<std::string> Messages(std::string_view category) const;
  void Clear();

 private:
  std::shared_ptr<RecordingSink> sink_;
  std::shared_ptr<const LoggerFactory> previous_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_RECORDING_LOG_H_
