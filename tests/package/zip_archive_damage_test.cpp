// Damaged, hostile and unsupported archives fail with a clear error, never
// write beyond an entry's declared size, and keep what came before.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "package/zip_archive.h"
#include "platform/folder_tree.h"
#include "platform/path_text.h"
#include "testing/zip_builder.h"
#include "testing/zip_extraction_fixture.h"

namespace tovrik::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Method = ZipEntrySpec::Method;

using ZipDamageTest = ZipExtractionTest;

// Names no method, so the builder deflates it; cases that need plain bytes ask for kStored.
const ZipEntrySpec kFirst = {.name = "first.txt", .data = "first"};

// Each case holds a good first entry and a bad second one (the entry is
// named "bad"), so the first must stay written and "bad" must hold no byte
// beyond what its entry declares.
TEST_F(ZipDamageTest, FailsOnABadEntryAndKeepsWhatCameBefore) {
  // 36 bytes long, the number that the size errors below quote.
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::string deflated = RawDeflate(text);
  struct Case {
    const char* what;
    ZipEntrySpec bad;
    std::string error;
    // True where the file had been created when the fault came to light, as with a CRC mismatch;
    // false where the entry is refused before that, as with an encrypted one.
    bool file_left;  // "bad" exists afterwards
  };
  const Case kCases[] = {
      {"unknown method",
       {.name = "bad",
        .data = text,
        .method = Method::kStored,
        .method_code = 12},
       "entry \"bad\": unsupported compression method 12",
       false},
      {"encrypted",
       {.name = "bad", .data = text, .flags = 1},
       "entry \"bad\": encrypted entries are not supported",
       false},
      {"crc mismatch",
       {.name = "bad", .data = text, .crc = 0x12345678},
       "entry \"bad\": CRC-32 mismatch",
       true},
      {"inflates beyond its size",
       {.name = "bad", .data = text, .uncompressed_size = 10},
       "entry \"bad\": inflates beyond its declared size of 10 bytes",
       true},
      {"stored beyond its size",
       {.name = "bad",
        .data = text,
        .method = Method::kStored,
        .uncompressed_size = 10},
       "entry \"bad\": stored with a compressed size of 36 bytes for 10 bytes",
       true},
      {"shorter than its size",
       {.name = "bad", .data = text, .uncompressed_size = 50},
       "entry \"bad\": ends after 36 bytes of its declared 50 bytes",
       true},
      {"truncated stream",
       {.name = "bad",
        .data = text,
        .payload = deflated.substr(0, deflated.size() / 2)},
       "entry \"bad\": the DEFLATE stream is truncated",
       true},
      {"invalid stream",
       {.name = "bad", .data = text, .payload = std::string("\xff\xff\xff")},
       "entry \"bad\": invalid DEFLATE data: invalid block type",
       true},
      {"local name differs",
       {.name = "bad", .data = text, .local_name = "other"},
       "entry \"bad\": local and central headers disagree on the name",
       false},
      {"local method differs",
       {.name = "bad", .data = text, .local_method = 0},
       "entry \"bad\": local and central headers disagree on the compression "
       "method",
       false},
      {"folder with data",
       {.name = "bad/", .data = text},
       "entry \"bad/\": a folder entry that carries data",
       false},
      {"name that names no file",
       {.name = "sub/.", .data = text},
       "entry \"sub/.\" names no file",
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // RemoveTree's result is true on failure. Without this, a "bad" left by one case would upset
    // the file_left check of the next.
    ASSERT_FALSE(platform::RemoveTree(Out()));
    const Status result = Extract(BuildZip({kFirst, c.bad}));
    EXPECT_FALSE(result.ok());
    // Compares the whole text: the archive's path, then the error of the case.
    EXPECT_EQ(dir_.Path("archive.zip") + ": " + c.error, result.error());
    // Counts finished files only, so it stays 1 even where a partial "bad" is on disk.
    EXPECT_EQ(1u, files_);
    EXPECT_EQ("first", dir_.Read("out/first.txt"));
    EXPECT_EQ(c.file_left, fs::exists(platform::PathOf(Out("bad"))));
    if (c.file_left) {
      // A case that declares no size of its own gets the 36 bytes of text. For "inflates beyond
      // its size" the limit is 10, although the stream holds 36.
      const uint64_t declared = c.bad.uncompressed_size.value_or(text.size());
      EXPECT_LE(fs::file_size(platform::PathOf(Out("bad"))), declared);
    }
  }
}

// Damage to the archive's structure fails before anything is written.
TEST_F(ZipDamageTest, FailsOnADamagedDirectoryWritingNothing) {
  const std::string two = BuildZip({kFirst, {.name = "b", .data = "b"}});
  // The signature of the first central directory header. Its offset is also where the data area
  // ends, so a local header placed exactly there is the nearest one that must be refused.
  const size_t directory = two.find("PK\x01\x02");
  std::string bad_signature = two;
  // Spoils the third signature byte and leaves the end record intact, so the directory is still
  // found but its first entry is not recognised.
  bad_signature[directory + 2] = 'X';
  struct Case {
    const char* what;
    std::string zip;
    std::string error;
  };
  // Cutting the archive in half loses the end record, which lies last. The offset 0x7FFFFF00 is
  // far beyond these small archives, and offset 0 is already taken by the first entry.
  const Case kCases[] = {
      {"cut in half", two.substr(0, two.size() / 2),
       "not a ZIP archive: no end of central directory"},
      {"too short", "PK", "not a ZIP archive: no end of central directory"},
      {"directory outside the file",
       BuildZip({kFirst}, {.directory_offset = 0x7FFFFF00}),
       "the central directory lies outside the archive"},
      {"local header outside the file",
       BuildZip(
           {kFirst, {.name = "b", .data = "b", .local_offset = 0x7FFFFF00}}),
       "entry \"b\": its local header lies outside the data area"},
      {"bad directory entry", bad_signature,
       "bad central directory entry at offset " + std::to_string(directory)},
      {"local header inside the directory",
       BuildZip({kFirst,
                 {.name = "b",
                  .data = "b",
                  .local_offset = static_cast<uint32_t>(directory)}}),
       "entry \"b\": its local header lies outside the data area"},
      {"two entries at one local header",
       BuildZip({kFirst, {.name = "b", .data = "b", .local_offset = 0}}),
       "overlaps another entry"},
  };
  // The output is not cleared between cases, so each one also relies on the earlier ones having
  // written nothing.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Status result = Extract(c.zip);
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error(), HasSubstr(c.error));
    // The good first entry is not written either, unlike in the test of bad entries: the structure
    // is checked as a whole before the first file.
    EXPECT_EQ(0u, files_);
    EXPECT_TRUE(Tree().empty());
  }
}

// An entry whose data runs into the next entry's local header (or the
// central directory) fails when its turn comes.
TEST_F(ZipDamageTest, FailsOnOverlappingLocalData) {
  // A local header takes 30 bytes and the name "a" one more, so without extra fields this data
  // covers offsets 31 to 130. The second entry's claimed offset of 40 lies inside it.
  const std::string data(100, 'd');
  // The second local header claims to start inside the first entry's data.
  const std::string into_first =
      BuildZip({{.name = "a", .data = data, .method = Method::kStored},
                {.name = "b", .data = "b", .local_offset = 40}});
  Status result = Extract(into_first);
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(),
              HasSubstr("entry \"a\": its local data overlaps another entry "
                        "or the central directory"));
  // The entry at fault comes first here, so nothing was written before it.
  EXPECT_TRUE(Tree().empty());
  // A lone entry whose size claims more than lies before the directory.
  std::string long_claim = BuildZip({{.name = "a",
                                      .data = data,
                                      .method = Method::kStored,
                                      .crc = Crc32(data)}});
  // ZIP sizes are little-endian, and 100 fits in the lowest byte, so changing that one byte turns
  // the size into 200.
  long_claim[18] = static_cast<char>(200);  // local compressed size
  long_claim[22] = static_cast<char>(200);  // local uncompressed size
  // Counts back from the end: 22 bytes of end record, then 46 bytes of directory header and its
  // one-byte name. This holds only for a single entry without extra field or comments.
  const size_t central = long_claim.size() - 22 - 46 - 1;
  // The directory's copies of both sizes change too. If they did not, the headers would disagree
  // and the entry could fail for that instead of for its length.
  long_claim[central + 20] = static_cast<char>(200);
  long_claim[central + 24] = static_cast<char>(200);
  result = Extract(long_claim);
  EXPECT_FALSE(result.ok());
  // Data from offset 31 would now run to 231, past the directory that starts at 131.
  EXPECT_THAT(result.error(), HasSubstr("its local data overlaps"));
  EXPECT_TRUE(Tree().empty());
}

}  // namespace
}  // namespace tovrik::test
