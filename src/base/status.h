// The one way internal operations report success or failure: a Status (ok,
// or an error text) and a Result<T> (a value, or an error text). The error
// text carries its own context where the failure starts, such as
// "open <path>: <reason>", and is shown to users as it is, so callers pass it
// on or prefix it but never parse it. The project's named result records
// (start, stop, update and download results, validation results) keep their
// own documented shape and are not replaced by these. Nothing here throws
// beyond std::bad_alloc; values are not shared between threads.

#ifndef TOVRIK_BASE_STATUS_H_
#define TOVRIK_BASE_STATUS_H_

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace tovrik {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return Status(); }
  // Failure with `message`; an empty message still means failure.
  static Status Error(std::string message) {
    return Status(std::move(message));
  }

  bool ok() const { return !error_.has_value(); }
  // The failure's text; empty on success.
  const std::string& error() const { return ok() ? Empty() : *error_; }

 private:
  explicit Status(std::string message) : error_(std::move(message)) {}
  static const std::string& Empty() {
    static const std::string kEmpty;
    return kEmpty;
  }

  std::optional<std::string> error_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  // Success holding `value`.
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  // Failure; REQUIRES: !status.ok().
  Result(Status status) : status_(std::move(status)) {  // NOLINT
    assert(!status_.ok());
  }
  static Result Error(std::string message) {
    return Result(Status::Error(std::move(message)));
  }

  bool ok() const { return value_.has_value(); }
  const std::string& error() const { return status_.error(); }
  // The failure as a Status (ok when a value is held).
  const Status& status() const { return status_; }

  // REQUIRES: ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace tovrik

#endif  // TOVRIK_BASE_STATUS_H_
