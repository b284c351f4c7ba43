// A BodySink for the HTTP client tests: keeps what the client hands over
// and can be told to fail at Begin or Write.

#ifndef TOVRIK_TESTS_SUPERVISION_MEMORY_SINK_H_
#define TOVRIK_TESTS_SUPERVISION_MEMORY_SINK_H_

#include <algorithm>
#include <cstdint>
#include <string>

#include "package/http_download.h"

namespace tovrik::test {

class MemorySink : public BodySink {
 public:
  Status Begin(int64_t content_length) override {
    ++begins;
    length = content_length;
    return fail_begin.empty() ? Status::Ok() : Status::Error(fail_begin);
  }
  Status Write(const char* data, size_t size) override {
    body.append(data, size);
    largest_piece = std::max(largest_piece, size);
    return fail_write.empty() ? Status::Ok() : Status::Error(fail_write);
  }

  int begins = 0;
  int64_t length = -2;
  std::string body;
  size_t largest_piece = 0;
  std::string fail_begin;  // a failure's text; empty: no failure
  std::string fail_write;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_SUPERVISION_MEMORY_SINK_H_
