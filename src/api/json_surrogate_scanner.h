// Finds, in JSON text that arrives in pieces, the string escapes of lone
// UTF-16 surrogate halves: a high half (\uD800-\uDBFF) not followed by the
// escape of a low half, or a low half (\uDC00-\uDFFF) without a high one
// before it. JSON's grammar allows them; the strict parser refuses them, so
// its caller uses this to decide, escape by escape, what the parser sees.
// The scanner follows only string boundaries and escapes; text that is not
// JSON is left for the parser to refuse. Pure apart from its own state, never
// throws; one scanner follows one text on one thread.

#ifndef TOVRIK_API_JSON_SURROGATE_SCANNER_H_
#define TOVRIK_API_JSON_SURROGATE_SCANNER_H_

#include <cstddef>
#include <string_view>

namespace tovrik {

class JsonSurrogateScanner {
 public:
  static constexpr size_t kEscapeLength = 6;  // "\uXXXX"

  enum class Found {
    kEnd,        // nothing up to the end of the text
    kLone,       // a lone surrogate escape of kEscapeLength bytes at `at`
    kUndecided,  // an escape starts at `at` that the next bytes decide
  };
  struct Step {
    Found found = Found::kEnd;
    size_t at = 0;  // offset in the text; its size for kEnd
  };

  // Scans `text` from offset `from` to the next lone surrogate escape. After
  // kLone, scanning goes on at `at` + kEscapeLength; after kUndecided, the
  // next call must pass the bytes from `at` on, followed by the next piece.
  Step Next(std::string_view text, size_t from) noexcept;

 private:
  bool in_string_ = false;
};

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_SURROGATE_SCANNER_H_
