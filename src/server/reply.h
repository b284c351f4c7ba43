// What an endpoint handler answers: a status, a content type and a body
// (empty for the answers that carry none). JSON replies are written with
// "application/json; charset=utf-8", the text reply with
// "text/plain; charset=utf-8". Plain data.

#ifndef TOVRIK_SERVER_REPLY_H_
#define TOVRIK_SERVER_REPLY_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace tovrik::server {

inline constexpr const char* kJsonContentType =
    "application/json; charset=utf-8";
inline constexpr const char* kTextContentType = "text/plain; charset=utf-8";

struct Reply {
  int status = 200;
  std::string content_type;  // empty: no Content-Type header
  std::string body;

  static Reply Empty(int status) { return Reply{status, {}, {}}; }
  static Reply Json(std::string body, int status = 200) {
    return Reply{status, kJsonContentType, std::move(body)};
  }
  static Reply Text(std::string text) {
    return Reply{200, kTextContentType, std::move(text)};
  }
};

// A request the binding refuses with `status` when the throw-on-bad-request
// switch is on; the server answers it with that status and the message.
class BadRequestError : public std::runtime_error {
 public:
  BadRequestError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_REPLY_H_
