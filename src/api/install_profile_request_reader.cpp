#include "api/install_profile_request_reader.h"

#include <algorithm>
#include <array>
#include <boost/json/basic_parser_impl.hpp>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "api/json_surrogate_scanner.h"
#include "base/status.h"

namespace tovrik {
namespace {

namespace json = boost::json;

constexpr std::string_view kSignature = "\xEF\xBB\xBF";
constexpr size_t kMaxDepth = 64;
// What the parser reads in place of a lone surrogate escape in a skipped
// string: a valid escape of the same length.
constexpr std::string_view kSurrogateStandIn = "\\uFFFD";

// The request's members in constructor order; the five texts come first.
enum class Member {
  // The values index kMemberNames and, below kEnvironment, texts_; reordering one means reordering
  // the others and TakeRequest().
  kName,
  kPath,
  kArguments,
  kWorkingDirectory,
  kKillPattern,
  kEnvironment,
  kUnknown
};
// Equals the value of kEnvironment, which keeps the index of a text member inside texts_.
constexpr size_t kTextCount = 5;
constexpr std::array<std::string_view, 6> kMemberNames = {
    "name",        "path",
    "arguments",   "workingDirectory",
    "killPattern", "environmentVariables"};
// No member name is longer; a longer key is skipped without keeping it whole.
constexpr size_t kMaxMemberNameLength = 20;

bool IsJsonWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for an empty view as well.
bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (!IsJsonWhiteSpace(c)) return false;
  }
  return true;
}

// Independent of the locale; bytes of multi-byte UTF-8 characters pass unchanged.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares lengths first, so the inner loop stays inside both strings. "PATH" gives kPath; a key
// cut by AppendKey() still has at least 21 bytes and gives kUnknown.
Member MatchMember(std::string_view key) {
  for (size_t i = 0; i < kMemberNames.size(); ++i) {
    std::string_view name = kMemberNames[i];
    if (key.size() != name.size()) continue;
    size_t k = 0;
    while (k < key.size() && AsciiLower(key[k]) == AsciiLower(name[k])) ++k;
    if (k == key.size()) return static_cast<Member>(i);
  }
  return Member::kUnknown;
}

// The SAX events of one body. Depth counts the open objects and arrays: the
// request object is depth 1, the environment object depth 2; everything under
// an unknown member is skipped. At depth 1 the member is known only from its
// name until its value ends. A handler that returns false has set status_.
class RequestHandler {
 public:
  // basic_parser requires these four limits; at the maximum, the handler adds no limit of its own.
  static constexpr size_t max_object_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_array_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_key_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_string_size = std::numeric_limits<size_t>::max();

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code& ec) { return Open(true, ec); }
  bool on_object_end(size_t, json::error_code&) { return Close(); }
  bool on_array_begin(json::error_code& ec) { return Open(false, ec); }
  bool on_array_end(size_t, json::error_code&) { return Close(); }
  // A long, escaped or split key comes in parts; on_key() brings the last one, so both append.
  bool on_key_part(json::string_view s, size_t, json::error_code&) {
    AppendKey(s);
    return true;
  }
  bool on_key(json::string_view s, size_t, json::error_code&) {
    AppendKey(s);
    // Deeper keys leave member_ alone, so it still names the request member that encloses them.
    // The buffer is emptied here because environment keys are collected in it next.
    if (depth_ == 1) {
      member_ = MatchMember(key_);
      key_.clear();
    }
    return true;
  }
  bool on_string_part(json::string_view s, size_t, json::error_code& ec) {
    return Text(s, /*complete=*/false, ec);
  }
  bool on_string(json::string_view s, size_t, json::error_code& ec) {
    return Text(s, /*complete=*/true, ec);
  }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(int64_t, json::string_view, json::error_code& ec) {
    return Scalar(ec);
  }
  bool on_uint64(uint64_t, json::string_view, json::error_code& ec) {
    return Scalar(ec);
  }
  bool on_double(double, json::string_view, json::error_code& ec) {
    return Scalar(ec);
  }
  bool on_bool(bool, json::error_code& ec) { return Scalar(ec); }
  bool on_null(json::error_code& ec);
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

  // True when the string being read is kept nowhere: a member name of the
  // request (none of the six holds anything but ASCII letters), or any
  // string inside the value of a member that matches none of the six.
  bool SkipsCurrentString() const {
    if (depth_ == 0) return false;
    if (depth_ == 1) return member_ == Member::kUnknown;
    return !InEnvironment();
  }
  bool is_null_document() const { return null_document_; }
  // Why the handler stopped the parser; ok when it did not.
  const Status& status() const { return status_; }
  InstallProfileRequest TakeRequest();

 private:
  bool InEnvironment() const {
    return depth_ == 2 && member_ == Member::kEnvironment;
  }
  bool IsText() const { return member_ < Member::kEnvironment; }
  std::string_view MemberName() const {
    return kMemberNames[static_cast<size_t>(member_)];
  }
  bool Fail(std::string message, json::error_code& ec) {
    status_ = Status::Error(std::move(message));
    ec = json::error::syntax;  // status_ says more
    return false;
  }
  bool KindError(json::error_code& ec);
  bool Open(bool object, json::error_code& ec);
  bool Close() {
    --depth_;
    EndValue();
    return true;
  }
  // A value of the request object is complete.
  void EndValue() {
    if (depth_ == 1) member_ = Member::kUnknown;
  }
  void AppendKey(json::string_view s);
  bool Text(json::string_view s, bool complete, json::error_code& ec);
  // A number or flag: only skipped members may hold one.
  bool Scalar(json::error_code& ec) {
    if (depth_ == 0 || Relevant()) return KindError(ec);
    EndValue();
    return true;
  }
  // The value at hand goes into the request (or is a kind error there).
  bool Relevant() const {
    return (depth_ == 1 && member_ != Member::kUnknown) || InEnvironment();
  }

  size_t depth_ = 0;
  Member member_ = Member::kUnknown;  // the member whose value is being read
  std::array<std::optional<std::string>, kTextCount> texts_;
  std::optional<RequestEnvironmentMap> environment_;
  std::string key_;
  std::string value_;
  bool null_document_ = false;
  Status status_;
};

bool RequestHandler::KindError(json::error_code& ec) {
  // Tested first, because at depth 0 no member has been chosen yet.
  if (depth_ == 0) return Fail("the JSON value must be an object", ec);
  if (InEnvironment()) {
    return Fail(
        "the values of \"environmentVariables\" must be strings or null", ec);
  }
  if (member_ == Member::kEnvironment) {
    return Fail("\"environmentVariables\" must be an object or null", ec);
  }
  return Fail("\"" + std::string(MemberName()) + "\" must be a string or null",
              ec);
}

bool RequestHandler::Open(bool object, json::error_code& ec) {
  if (depth_ == 0 && !object) return KindError(ec);
  // The environment object is the one container a known member may hold: "name": [] fails, and so
  // does an object inside the environment.
  if (Relevant() &&
      !(object && depth_ == 1 && member_ == Member::kEnvironment)) {
    return KindError(ec);
  }
  // A fresh map makes a repeated "environmentVariables" replace the earlier one instead of
  // merging. This must come before the depth changes, as the test is for depth 1.
  if (depth_ == 1 && member_ == Member::kEnvironment) environment_.emplace();
  ++depth_;
  return true;
}

void RequestHandler::AppendKey(json::string_view s) {
  if (InEnvironment()) {
    key_.append(s.data(), s.size());
  } else if (depth_ == 1 && key_.size() <= kMaxMemberNameLength) {
    // One byte past the limit is enough to rule out a match: a 30-byte part is kept as 21 bytes,
    // while a 20-byte name stays whole.
    key_.append(s.data(), std::min(s.size(), kMaxMemberNameLength + 1));
  }
}

bool RequestHandler::Text(json::string_view s, bool complete,
                          json::error_code& ec) {
  // A misplaced string is reported once it is complete, so that a broken
  // string is a syntax error however the body is cut into pieces.
  if (depth_ == 0 || (depth_ == 1 && member_ == Member::kEnvironment)) {
    return complete ? KindError(ec) : true;
  }
  if (!Relevant()) {
    if (complete) EndValue();
    return true;
  }
  value_.append(s.data(), s.size());
  if (!complete) return true;
  if (InEnvironment()) {
    environment_->Set(std::move(key_), std::move(value_));
    key_.clear();
  } else {
    texts_[static_cast<size_t>(member_)] = std::move(value_);
  }
  value_.clear();
  EndValue();
  return true;
}

bool RequestHandler::on_null(json::error_code&) {
  if (depth_ == 0) {
    null_document_ = true;
  } else if (InEnvironment()) {
    environment_->Set(std::move(key_), std::nullopt);
    key_.clear();
  } else if (depth_ == 1 && member_ == Member::kEnvironment) {
    environment_.reset();
  } else if (depth_ == 1 && IsText()) {
    texts_[static_cast<size_t>(member_)].reset();
  }
  EndValue();
  return true;
}

// Moves the members out, so it gives the request once, after the value is complete.
InstallProfileRequest RequestHandler::TakeRequest() {
  return InstallProfileRequest(std::move(texts_[0]), std::move(texts_[1]),
                               std::move(texts_[2]), std::move(texts_[3]),
                               std::move(texts_[4]), std::move(environment_));
}

json::parse_options StrictOptions() {
  json::parse_options options;  // no comments, no trailing commas, UTF-8 only
  options.max_depth = kMaxDepth;
  return options;
}

std::string DescribeParseError(const json::error_code& ec) {
  if (ec == json::error::too_deep) {
    return "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels";
  }
  if (ec == json::error::incomplete) return "incomplete JSON";
  return "malformed JSON: " + ec.message();
}

}  // namespace

struct InstallProfileRequestReader::State {
  json::basic_parser<RequestHandler> parser{StrictOptions()};
  JsonSurrogateScanner surrogates;
  std::string held;  // an escape that the next bytes decide
  std::string head;  // first bytes while the signature is open
  bool signature_checked = false;
  bool saw_value = false;  // a byte other than white space came
  bool done = false;       // the value is complete
  Status status;           // fails once the body is known to be bad

  void Feed(std::string_view data);
  void Parse(std::string_view data);
  void Fail(std::string message) { status = Status::Error(std::move(message)); }
  // Fails with the handler's reason for `ec`, or with the parser's own.
  void FailParse(const json::error_code& ec) {
    const Status& own = parser.handler().status();
    Fail(own.ok() ? DescribeParseError(ec) : own.error());
  }
};

// A lone surrogate escape in a skipped string reaches the parser as a stand-in
// that it accepts; anywhere else the parser reads it as written and refuses
// it, with the same bytes after it as in the body, so with its usual error.
void InstallProfileRequestReader::State::Feed(std::string_view data) {
  std::string joined;
  if (!held.empty()) {
    joined = std::move(held);
    held.clear();
    joined.append(data);
    data = joined;
  }
  size_t parsed = 0;  // bytes of `data` given to the parser
  size_t from = 0;    // where the scan goes on
  for (;;) {
    const JsonSurrogateScanner::Step step = surrogates.Next(data, from);
    if (step.at > parsed) Parse(data.substr(parsed, step.at - parsed));
    parsed = step.at;
    if (!status.ok() || step.found == JsonSurrogateScanner::Found::kEnd) {
      return;
    }
    if (step.found == JsonSurrogateScanner::Found::kUndecided) {
      held.assign(data.substr(step.at));
      return;
    }
    from = step.at + JsonSurrogateScanner::kEscapeLength;
    if (parser.handler().SkipsCurrentString()) {
      Parse(kSurrogateStandIn);
      parsed = from;
    }
  }
}

void InstallProfileRequestReader::State::Parse(std::string_view data) {
  if (done) {
    if (!IsBlank(data)) Fail("text after the JSON value");
    return;
  }
  if (!saw_value) saw_value = !IsBlank(data);
  json::error_code ec;
  const size_t used = parser.write_some(true, data.data(), data.size(), ec);
  if (ec) return FailParse(ec);
  done = parser.done();
  if (done && !IsBlank(data.substr(used))) Fail("text after the JSON value");
}

InstallProfileRequestReader::InstallProfileRequestReader()
    : state_(std::make_unique<State>()) {}

// Defined where State is complete, as unique_ptr needs for the deletion.
InstallProfileRequestReader::~InstallProfileRequestReader() = default;

bool InstallProfileRequestReader::Write(std::string_view piece) noexcept {
  State& s = *state_;
  try {
    if (!s.status.ok()) return false;
    if (!s.signature_checked) {
      const size_t take =
          std::min(kSignature.size() - s.head.size(), piece.size());
      s.head.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (s.head.size() < kSignature.size() && kSignature.starts_with(s.head)) {
        return true;  // still maybe the signature
      }
      s.signature_checked = true;
      if (s.head != kSignature) s.Feed(s.head);
    }
    if (!piece.empty() && s.status.ok()) s.Feed(piece);
  } catch (const std::exception& e) {
    s.Fail(std::string("reading the request failed: ") + e.what());
  }
  return s.status.ok();
}

InstallProfileRequestReadResult InstallProfileRequestReader::Finish() noexcept {
  State& s = *state_;
  InstallProfileRequestReadResult result;
  try {
    if (s.status.ok() && !s.signature_checked) {
      s.signature_checked = true;
      s.Feed(s.head);  // a lone part of the signature: not JSON
    }
    if (s.status.ok() && !s.held.empty()) s.Parse(s.held);  // cut short
    if (s.status.ok() && !s.saw_value) s.Fail("the body is empty");
    if (s.status.ok() && !s.done) {
      json::error_code ec;
      s.parser.write_some(false, "", 0, ec);
      if (ec) s.FailParse(ec);
    }
    if (!s.status.ok()) {
      result.error = s.status.error();
    } else if (s.parser.handler().is_null_document()) {
      result.outcome = RequestReadOutcome::kNull;
    } else {
      result.request.emplace(s.parser.handler().TakeRequest());
      result.outcome = RequestReadOutcome::kRequest;
    }
  } catch (const std::exception& e) {
    result = {};
    result.error = std::string("reading the request failed: ") + e.what();
  }
  return result;
}

// Write()'s answer can be ignored, since Finish() reports the same error.
InstallProfileRequestReadResult InstallProfileRequestReader::Read(
    std::string_view body) noexcept {
  try {
    InstallProfileRequestReader reader;
    (void)reader.Write(body);
    return reader.Finish();
  } catch (const std::exception& e) {  // the reader's own allocation
    InstallProfileRequestReadResult result;
    result.error = std::string("reading the request failed: ") + e.what();
    return result;
  }
}

}  // namespace tovrik
