// JsonWriter builds one compact JSON text (no spaces, no line breaks) in a
// growing buffer, straight from the values it is given: no intermediate
// document. Callers (the per-type contracts of json_contracts.h) emit each
// object's members in their fixed order; the writer only places the commas.
// Member names come pre-encoded from a JsonNameTable; map keys and texts are
// escaped by json_escape.h, so every body is pure ASCII. Values: flags,
// integers, doubles, times and durations in the forms of json_value_format.h,
// texts, null, and optional values written as null when empty.
// Double() throws std::invalid_argument for a NaN or an infinity and writes
// nothing (the body is then not to be used); every other operation throws only
// std::bad_alloc. One writer belongs to one thread; the name table it reads is
// immutable and shared.

#ifndef TOVRIK_API_JSON_WRITER_H_
#define TOVRIK_API_JSON_WRITER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/json_names.h"

namespace tovrik {

class JsonWriter {
 public:
  // `names` must outlive the writer. Bodies up to kInlineCapacity bytes are
  // built without a heap allocation; `capacity` reserves more up front.
  explicit JsonWriter(const JsonNameTable& names, size_t capacity = 0);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }

  // The name of the next member: pre-encoded, or escaped now (map keys).
  void Name(JsonName name);
  void Name(std::string_view text);

  void Null();
  void Bool(bool value);
  void Int(int64_t value);
  void Double(double value);  // throws std::invalid_argument if not finite
  void String(std::string_view text);
  void String(const std::string& text) { String(std::string_view(text)); }
  void String(const char* text) { String(std::string_view(text)); }
  void Time(std::chrono::system_clock::time_point time);
  template <typename D>  // a time point of another precision
  void Time(std::chrono::time_point<std::chrono::system_clock, D> time) {
    Time(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        time));
  }
  void ZeroTime();  // 0001-01-01T00:00:00, the time never set
  void Duration(std::chrono::nanoseconds duration);

  // Optional values: the value, or null when it holds none.
  void String(const std::optional<std::string>& text);
  void Bool(std::optional<bool> value);
  void Int(std::optional<int32_t> value);
  void Time(std::optional<std::chrono::system_clock::time_point> time);

  // The text written so far.
  std::string_view View() const { return {data_, size_}; }
  // Returns the text; the writer is empty afterwards (and keeps its room).
  std::string Release();

  static constexpr size_t kInlineCapacity = 1024;

 private:
  // Room for `n` more bytes after a comma where one is due; returns where to
  // write. Commit() then records the end and that a value was written.
  char* BeginValue(size_t n);
  void Commit(char* end);
  char* Reserve(size_t n);
  void Open(char bracket);
  void Close(char bracket);

  void Grow(size_t needed);

  const JsonNameTable* names_;
  char inline_[kInlineCapacity];
  std::unique_ptr<char[]> heap_;  // the buffer once a body outgrows inline_
  char* data_ = inline_;          // [0, size_) is written, then spare room
  size_t capacity_ = kInlineCapacity;
  size_t size_ = 0;
  bool comma_due_ = false;  // a value or closed container precedes
};

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_WRITER_H_
