/*
 * Appends JSON tokens to one contiguous buffer that starts inside the object and moves to the heap
 * when outgrown. A value passes through BeginValue, which reserves its worst-case size and places
 * a due comma, then a formatter, then Commit, which records the end. The comma flag is the only
 * structural state: nesting and the pairing of names with values are not tracked, so callers must
 * make their calls in a valid order.
 */
#include "api/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "api/json_escape.h"
#include "api/json_value_format.h"

namespace tovrik {

JsonWriter::JsonWriter(const JsonNameTable& names, size_t capacity)
    : names_(&names) {
  if (capacity > capacity_) Grow(capacity);
}

// Allocates before changing a member, so a std::bad_alloc leaves the text as it was. The copy must
// come before heap_ is replaced, because data_ may point into the old block.
void JsonWriter::Grow(size_t needed) {
  const size_t capacity = std::max(capacity_ * 2, needed);
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(bigger.get(), data_, size_);
  heap_ = std::move(bigger);
  data_ = heap_.get();
  capacity_ = capacity;
}

char* JsonWriter::Reserve(size_t n) {
  if (capacity_ - size_ < n) Grow(size_ + n);
  return data_ + size_;
}

// The extra byte is for the comma, which counts as written only once Commit moves size_ past it.
char* JsonWriter::BeginValue(size_t n) {
  char* out = Reserve(n + 1);
  if (comma_due_) *out++ = ',';
  return out;
}

void JsonWriter::Commit(char* end) {
  size_ = static_cast<size_t>(end - data_);
  comma_due_ = true;
}

void JsonWriter::Open(char bracket) {
  char* out = BeginValue(1);
  *out++ = bracket;
  Commit(out);
  // Commit has just marked a comma as due, but the first item after an opening bracket must not
  // get one.
  comma_due_ = false;
}

// Skips BeginValue because no comma may stand before a closing bracket; Commit then leaves one due
// for the next sibling.
void JsonWriter::Close(char bracket) {
  char* out = Reserve(1);
  *out++ = bracket;
  Commit(out);
}

void JsonWriter::Name(JsonName name) {
  const std::string_view encoded =
      comma_due_ ? names_->AfterComma(name) : names_->First(name);
  char* out = Reserve(encoded.size());
  std::memcpy(out, encoded.data(), encoded.size());
  size_ += encoded.size();
  comma_due_ = false;
}

void JsonWriter::Name(std::string_view text) {
  String(text);
  char* out = Reserve(1);
  *out++ = ':';
  Commit(out);
  // String placed any comma before the key; clearing the flag lets the value follow the colon
  // directly.
  comma_due_ = false;
}

void JsonWriter::Null() {
  char* out = BeginValue(4);
  std::memcpy(out, "null", 4);
  Commit(out + 4);
}

void JsonWriter::Bool(bool value) {
  char* out = BeginValue(5);
  if (value) {
    std::memcpy(out, "true", 4);
    Commit(out + 4);
  } else {
    std::memcpy(out, "false", 5);
    Commit(out + 5);
  }
}

void JsonWriter::Int(int64_t value) {
  // The longest value, -9223372036854775808, takes exactly 20 characters.
  char* out = BeginValue(20);
  Commit(std::to_chars(out, out + 20, value).ptr);
}

void JsonWriter::Double(double value) {
  // Tested before BeginValue, so the buffer is untouched when this throws.
  if (!std::isfinite(value)) {
    throw std::invalid_argument("JSON cannot hold a double that is not finite");
  }
  char* out = BeginValue(kMaxFormattedValueLength);
  Commit(FormatJsonDouble(value, out));
}

void JsonWriter::String(std::string_view text) {
  char* out = BeginValue(text.size() * kMaxEscapedBytesPerInputByte + 2);
  *out++ = '"';
  out = EscapeJsonTextTo(text, out);
  *out++ = '"';
  Commit(out);
}

void JsonWriter::Time(std::chrono::system_clock::time_point time) {
  char* out = BeginValue(kMaxFormattedValueLength + 2);
  *out++ = '"';
  out = FormatJsonTime(time, out);
  *out++ = '"';
  Commit(out);
}

void JsonWriter::ZeroTime() {
  char* out = BeginValue(kJsonZeroTime.size() + 2);
  *out++ = '"';
  out = std::copy(kJsonZeroTime.begin(), kJsonZeroTime.end(), out);
  *out++ = '"';
  Commit(out);
}

void JsonWriter::Duration(std::chrono::nanoseconds duration) {
  char* out = BeginValue(kMaxFormattedValueLength + 2);
  *out++ = '"';
  out = FormatJsonDuration(duration, out);
  *out++ = '"';
  Commit(out);
}

void JsonWriter::String(const std::optional<std::string>& text) {
  text ? String(std::string_view(*text)) : Null();
}

void JsonWriter::Bool(std::optional<bool> value) {
  value ? Bool(*value) : Null();
}

void JsonWriter::Int(std::optional<int32_t> value) {
  value ? Int(int64_t{*value}) : Null();
}

void JsonWriter::Time(
    std::optional<std::chrono::system_clock::time_point> time) {
  time ? Time(*time) : Null();
}

std::string JsonWriter::Release() {
  // Copied before the reset, so a failed allocation leaves the text in the writer.
  std::string text(data_, size_);
  size_ = 0;
  comma_due_ = false;
  return text;
}

}  // namespace tovrik
