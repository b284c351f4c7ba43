// Reads the body of the profile installation route into an
// InstallProfileRequest. The body may come whole (Read) or in pieces as it
// arrives (Write for each piece, then Finish). Rules: a UTF-8 signature
// (EF BB BF) at the very start is skipped; the body is exactly one JSON value
// with only white space around it, and that value must be an object (the
// literal null is its own outcome, for the caller to answer); strict JSON (no
// comments, no trailing commas, valid UTF-8, nesting at most 64 levels); the
// member names "name", "path", "arguments", "workingDirectory", "killPattern"
// and "environmentVariables" match with ASCII letter case ignored, any other
// member is skipped with whatever it holds (a lone surrogate escape, refused
// in what is read, included), and a member given twice counts with its last
// value; the five texts take a string or null; the environment takes null or
// an object of strings or nulls, keys exact, a repeated key keeps its last
// value at its first place. A member missing or null holds no value. The
// reader never throws and never reads past the bytes it is given.
// One reader reads one body on one thread.

#ifndef TOVRIK_API_INSTALL_PROFILE_REQUEST_READER_H_
#define TOVRIK_API_INSTALL_PROFILE_REQUEST_READER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_profile_records.h"

namespace tovrik {

enum class RequestReadOutcome {
  kRequest,    // an object was read into `request`
  kNull,       // the body was the JSON literal null
  kJsonError,  // anything else; `error` says why
};

struct [[nodiscard]] InstallProfileRequestReadResult {
  RequestReadOutcome outcome = RequestReadOutcome::kJsonError;
  std::string error;                             // set exactly on kJsonError
  std::optional<InstallProfileRequest> request;  // set exactly on kRequest
};

class InstallProfileRequestReader {
 public:
  InstallProfileRequestReader();
  ~InstallProfileRequestReader();
  InstallProfileRequestReader(const InstallProfileRequestReader&) = delete;
  InstallProfileRequestReader& operator=(const InstallProfileRequestReader&) =
      delete;

  // Reads the next piece of the body. False once the body is known to be bad;
  // further pieces are then ignored and Finish() reports the error.
  bool Write(std::string_view piece) noexcept;

  // Ends the body and returns the outcome. REQUIRES: called once, last.
  InstallProfileRequestReadResult Finish() noexcept;

  // Reads a whole body.
  static InstallProfileRequestReadResult Read(std::string_view body) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovrik

#endif  // TOVRIK_API_INSTALL_PROFILE_REQUEST_READER_H_
