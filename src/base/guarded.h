// Guarded<T> holds one value that several threads read and write whole: a
// reader sees either the old or the new value, never a mix. Used for the
// fields of shared records (profiles, registry entries) that request
// handlers and the guardian change while others read them. Copying a
// Guarded copies the current value. Thread-safe; never throws beyond what
// copying T throws.

#ifndef TOVRIK_BASE_GUARDED_H_
#define TOVRIK_BASE_GUARDED_H_

#include <mutex>
#include <utility>

namespace tovrik {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  Guarded(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Guarded(const Guarded& other) : value_(other.Get()) {}
  Guarded& operator=(const Guarded& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }

  T Get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mu_;
  T value_{};  // guarded by mu_
};

}  // namespace tovrik

#endif  // TOVRIK_BASE_GUARDED_H_
