// Feeds arbitrary bytes to the installation request reader, whole and in two
// pieces cut at a place taken from the input. Aborts when the two readings
// reach different outcomes or requests, or when an accepted request, written
// back as JSON and read again, does not come back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/app_json_serializer_context.h"
#include "api/install_profile_request_reader.h"
#include "api/json_contracts.h"

namespace {

using tovrik::InstallProfileRequestReader;
using tovrik::InstallProfileRequestReadResult;
using tovrik::RequestReadOutcome;

void Check(bool ok, const char* what, std::string_view body) {
  if (ok) return;
  std::fprintf(stderr, "%s for a body of %zu bytes\n", what, body.size());
  std::abort();
}

InstallProfileRequestReadResult ReadInTwo(std::string_view body, size_t cut) {
  InstallProfileRequestReader reader;
  (void)reader.Write(body.substr(0, cut));
  (void)reader.Write(body.substr(cut));
  return reader.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto whole = InstallProfileRequestReader::Read(body);
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const auto split = ReadInTwo(body, cut);
  // Only the outcome must agree: the parser names a few syntax errors
  // differently when it resumes inside an escape, so the text may differ.
  Check(whole.outcome == split.outcome,
        "reading in two pieces changed the outcome", body);
  Check(
      (whole.outcome == RequestReadOutcome::kJsonError) != whole.error.empty(),
      "an error outcome without text, or text without error", body);
  if (whole.outcome != RequestReadOutcome::kRequest) return 0;
  Check(whole.request.has_value() && *whole.request == *split.request,
        "reading in two pieces changed the request", body);

  tovrik::JsonWriter writer(
      tovrik::AppJsonSerializerContext::Default().Names());
  tovrik::WriteJson(*whole.request, writer);
  const std::string written = writer.Release();
  const auto again = InstallProfileRequestReader::Read(written);
  Check(again.outcome == RequestReadOutcome::kRequest,
        "a written request did not read back", body);
  Check(*again.request == *whole.request, "the round trip changed the request",
        body);
  return 0;
}
