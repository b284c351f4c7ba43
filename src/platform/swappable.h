// The shape of every process-wide service that tests may replace: a slot
// holding the current instance (the real one until swapped) and a guard that
// installs another for its lifetime and then puts the previous one back.
// Reads and swaps of the slot are atomic; production code never swaps.

#ifndef TOVRIK_PLATFORM_SWAPPABLE_H_
#define TOVRIK_PLATFORM_SWAPPABLE_H_

#include <atomic>

namespace tovrik::platform {

template <typename T>
class Swappable {
 public:
  explicit Swappable(T& real) : current_(&real) {}
  Swappable(const Swappable&) = delete;
  Swappable& operator=(const Swappable&) = delete;

  T& Get() const { return *current_.load(); }
  T* Exchange(T* next) { return current_.exchange(next); }
  void Restore(T* previous) { current_.store(previous); }

 private:
  std::atomic<T*> current_;
};

// Installs `replacement` in the slot that `Slot()` returns while it lives
// (tests only).
template <typename T, Swappable<T>& (*Slot)()>
class ScopedSwap {
 public:
  explicit ScopedSwap(T& replacement)
      : previous_(Slot().Exchange(&replacement)) {}
  ~ScopedSwap() { Slot().Restore(previous_); }
  ScopedSwap(const ScopedSwap&) = delete;
  ScopedSwap& operator=(const ScopedSwap&) = delete;

 private:
  T* previous_;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_SWAPPABLE_H_
