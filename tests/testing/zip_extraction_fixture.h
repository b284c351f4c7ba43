// Shared set-up of the ZIP extraction tests: a temporary folder holding the
// archive under test ("archive.zip") and the extraction folder ("out"), and
// a listing of everything in it, so that a test can tell what was written
// and where.

#ifndef TOVRIK_TESTS_TESTING_ZIP_EXTRACTION_FIXTURE_H_
#define TOVRIK_TESTS_TESTING_ZIP_EXTRACTION_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "package/zip_archive.h"
#include "testing/temp_dir.h"
#include "testing/zip_builder.h"

namespace tovrik::test {

class ZipExtractionTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the archive and extracts it into Out(), counting the
  // files written in files_.
  Status Extract(const std::string& bytes) {
    const std::string archive = dir_.Write("archive.zip", bytes);
    return Zip::ExtractArchive(archive, Out(), &files_);
  }
  std::string Out(std::string_view relative = {}) const {
    return relative.empty() ? dir_.Path("out")
                            : dir_.Path("out/" + std::string(relative));
  }
  // Every path below the temporary folder except the archive, relative to
  // it, sorted; links are listed, never followed.
  std::vector<std::string> Tree() const;
  // Tree() without the paths below "out".
  std::vector<std::string> OutsideOut() const;

  TempDir dir_;
  uint64_t files_ = 0;  // file entries written by the last extraction
};

// Deterministic bytes (a linear congruential generator), as also used to
// make the committed Deflate64 fixture.
std::string PseudoRandomBytes(uint32_t seed, size_t count);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_ZIP_EXTRACTION_FIXTURE_H_
