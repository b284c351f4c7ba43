// Runs the fuzzer's round-trip check over every file of its committed corpus:
// an accepted body, written back as JSON and read again, gives the same
// request, and a body read in two pieces gives the same outcome as the whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "api/app_json_serializer_context.h"
#include "api/install_profile_request_reader.h"
#include "api/json_contracts.h"

namespace tovrik {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(InstallRequestCorpusTest, AcceptedBodiesSurviveTheRoundTrip) {
  const std::filesystem::path corpus =
      (std::filesystem::path(TOVRIK_TEST_DATA) /
       "../../fuzz/corpus/install_request_fuzzer")
          .lexically_normal();
  int accepted = 0, null_bodies = 0, rejected = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string body = ReadFile(entry.path());
    const auto first = InstallProfileRequestReader::Read(body);

    InstallProfileRequestReader pieces;
    (void)pieces.Write(std::string_view(body).substr(0, body.size() / 2));
    (void)pieces.Write(std::string_view(body).substr(body.size() / 2));
    const auto split = pieces.Finish();
    EXPECT_EQ(first.outcome, split.outcome);  // detail of errors may differ

    if (first.outcome == RequestReadOutcome::kNull) ++null_bodies;
    if (first.outcome == RequestReadOutcome::kJsonError) ++rejected;
    if (first.outcome != RequestReadOutcome::kRequest) continue;
    ++accepted;
    JsonWriter writer(AppJsonSerializerContext::Default().Names());
    WriteJson(*first.request, writer);
    const std::string written = writer.Release();
    const auto again = InstallProfileRequestReader::Read(written);
    ASSERT_EQ(RequestReadOutcome::kRequest, again.outcome)
        << written << ": " << again.error;
    EXPECT_TRUE(*first.request == *again.request) << written;
  }
  // The corpus holds every kind of body; an empty folder must not pass.
  EXPECT_GE(accepted, 10);
  EXPECT_GE(null_bodies, 2);
  EXPECT_GE(rejected, 10);
}

}  // namespace
}  // namespace tovrik
