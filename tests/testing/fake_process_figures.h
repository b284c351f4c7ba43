// ProcessFigures for tests: fixed figures that a test may change, and one
// figure that can be made to fail ("name", "start", "memory" (the whole
// reading) or one of its "working set", "private", "virtual", "threads",
// "handles", "times", "uptime", "processors", "os", "heap"). A test installs it
// with platform::ScopedProcessFigures once its figures are set: the swap is
// what makes them visible to the threads that read them.

#ifndef TOVRIK_TESTS_TESTING_FAKE_PROCESS_FIGURES_H_
#define TOVRIK_TESTS_TESTING_FAKE_PROCESS_FIGURES_H_

#include <chrono>
#include <string>
#include <utility>

#include "platform/process_figures.h"

namespace tovrik::test {

class FakeProcessFigures : public platform::ProcessFigures {
 public:
  static constexpr int64_t kMiB = 1048576;

  explicit FakeProcessFigures(std::string fail_at = "")
      : fail_at(std::move(fail_at)) {}

  int32_t ProcessId() override { return process_id; }
  Result<std::string> ProcessName() override {
    return Answer("name", process_name);
  }
  Result<TimePoint> StartTime() override { return Answer("start", start_time); }
  Result<platform::MemoryFigures> Memory() override {
    platform::MemoryFigures figures{
        .working_set_bytes = Answer("working set", working_set_bytes),
        .private_bytes = Answer("private", private_bytes),
        .virtual_bytes = Answer("virtual", virtual_bytes),
        .thread_count = Answer("threads", thread_count),
    };
    return Answer("memory", figures);
  }
  Result<int32_t> OpenDescriptorCount() override {
    return Answer("handles", handles);
  }
  Result<platform::ProcessorTimes> Times() override {
    return Answer("times", times);
  }
  Result<std::chrono::milliseconds> SystemUptime() override {
    return Answer("uptime", uptime);
  }
  Result<int32_t> AvailableProcessorCount() override {
    return Answer("processors", processors);
  }
  bool Is64BitProcess() override { return true; }
  Result<bool> Is64BitOperatingSystem() override { return Answer("os", true); }
  Result<int64_t> HeapBytesInUse() override {
    return Answer("heap", heap_bytes);
  }

  std::string fail_at;  // the figure that fails with "<figure>: refused"
  int32_t process_id = 4242;
  std::string process_name = "tovrik";
  TimePoint start_time{std::chrono::seconds(1700000000)};
  int64_t working_set_bytes = kMiB - 1;
  int64_t private_bytes = kMiB;
  int64_t virtual_bytes = 5 * kMiB + 1;
  int32_t thread_count = 6;
  int32_t handles = 17;
  platform::ProcessorTimes times{12.5, 10.25};
  std::chrono::milliseconds uptime{90061001};
  int32_t processors = 8;
  int64_t heap_bytes = 3 * kMiB + 5;

 private:
  template <typename T>
  Result<T> Answer(std::string_view figure, const T& value) {
    if (figure == fail_at) {
      return Status::Error(std::string(figure) + ": refused");
    }
    return value;
  }
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_FAKE_PROCESS_FIGURES_H_
