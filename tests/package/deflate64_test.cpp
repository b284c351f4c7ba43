#include "package/deflate64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "package/zip_archive.h"
#include "platform/path_text.h"
#include "testing/zip_builder.h"
#include "testing/zip_extraction_fixture.h"

namespace tovrik::test {
namespace {

// Writes a Deflate64 stream by hand: fields least significant bit first,
// Huffman codes most significant bit first, fixed-code blocks only.
class StreamWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Push((value >> i) & 1);
  }
  void Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Push((code >> i) & 1);
  }
  void FixedBlock(bool final_block) {
    Bits(final_block ? 1 : 0, 1), Bits(1, 2);
  }
  void Symbol(int sym) {  // the fixed literal/length code
    if (sym < 144) return Code(0x30 + sym, 8);
    if (sym < 256) return Code(0x190 + sym - 144, 9);
    if (sym < 280) return Code(sym - 256, 7);
    Code(0xC0 + sym - 280, 8);
  }
  void Distance(int code, uint32_t extra, int extra_bits) {
    Code(code, 5);
    Bits(extra, extra_bits);
  }
  void StoredBlock(const std::string& data) {
    Bits(0, 1);
    Bits(0, 2);
    while (count_ % 8 != 0) Push(0);
    Bits(static_cast<uint32_t>(data.size()), 16);
    Bits(static_cast<uint32_t>(~data.size() & 0xFFFF), 16);
    for (unsigned char c : data) Bits(c, 8);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void Push(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(bytes_.back() | (bit << (count_ % 8)));
    ++count_;
  }
  std::string bytes_;
  size_t count_ = 0;
};

struct Inflated {
  Status result;
  std::string out;
};

// Inflates `stream`, feeding it a few bytes at a time so that codes and
// fields straddle the reads.
Inflated InflateAll(const std::string& stream) {
  Inflated inflated;
  size_t at = 0;
  const Deflate64::ReadFn read = [&](uint8_t* buf, size_t cap) {
    const size_t n = std::min({cap, stream.size() - at, size_t{7}});
    std::copy_n(stream.data() + at, n, buf);
    at += n;
    return n;
  };
  const Deflate64::WriteFn write = [&](const uint8_t* data, size_t len) {
    inflated.out.append(reinterpret_cast<const char*>(data), len);
    return Status::Ok();
  };
  inflated.result = Deflate64::Inflate(read, write);
  return inflated;
}

// "A", then length code 285 with all 16 extra bits set (3 + 65535) at
// distance 1: 65539 bytes.
std::string LongestMatchStream() {
  StreamWriter w;
  w.FixedBlock(true);
  w.Symbol('A');
  w.Symbol(285);
  w.Bits(0xFFFF, 16);
  w.Distance(0, 0, 0);
  w.Symbol(256);
  return w.bytes();
}

TEST(Deflate64Test, ReadsTheSixteenBitLengthCode) {
  const Inflated got = InflateAll(LongestMatchStream());
  ASSERT_TRUE(got.result.ok()) << got.result.error();
  EXPECT_EQ(std::string(65539, 'A'), got.out);
}

// 65536 bytes of history (two stored blocks), then a copy from exactly
// 65536 back: distance code 31 with all 14 extra bits set; code 285 with
// no extra bits is a plain length of 3.
TEST(Deflate64Test, ReadsTheFarthestDistance) {
  const std::string history = PseudoRandomBytes(5, 65536);
  StreamWriter w;
  w.StoredBlock(history.substr(0, 40000));
  w.StoredBlock(history.substr(40000));
  w.FixedBlock(true);
  w.Symbol(285);
  w.Bits(0, 16);
  w.Distance(31, 0x3FFF, 14);
  w.Symbol(256);
  const Inflated got = InflateAll(w.bytes());
  ASSERT_TRUE(got.result.ok()) << got.result.error();
  EXPECT_TRUE(got.out == history + history.substr(0, 3));
}

TEST(Deflate64Test, RefusesBadStreams) {
  struct Case {
    const char* what;
    std::string stream;
    std::string error;
  };
  StreamWriter too_far;  // 3 bytes of history, a copy from 4 back
  too_far.FixedBlock(true);
  for (int i = 0; i < 3; ++i) too_far.Symbol('x');
  too_far.Symbol(257);
  too_far.Distance(3, 0, 0);
  StreamWriter bad_length;  // fixed code 286 exists but means nothing
  bad_length.FixedBlock(true);
  bad_length.Symbol('x');
  bad_length.Symbol(286);
  StreamWriter bad_type;
  bad_type.Bits(1, 1);
  bad_type.Bits(3, 2);
  const std::string longest = LongestMatchStream();
  const Case kCases[] = {
      {"distance too far", too_far.bytes(),
       "invalid Deflate64 data: distance too far back"},
      {"length code 286", bad_length.bytes(),
       "invalid Deflate64 data: invalid length code"},
      {"block type 3", bad_type.bytes(),
       "invalid Deflate64 data: invalid block type"},
      {"cut short", longest.substr(0, longest.size() - 2),
       "the Deflate64 stream is truncated"},
      {"empty", "", "the Deflate64 stream is truncated"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Inflated got = InflateAll(c.stream);
    EXPECT_FALSE(got.result.ok());
    EXPECT_EQ(c.error, got.result.error());
  }
}

// A failure of the consumer stops the inflation and comes back as it is.
TEST(Deflate64Test, PassesTheWritersFailureOn) {
  const std::string stream = LongestMatchStream();
  size_t at = 0;
  int writes = 0;
  const Deflate64::ReadFn read = [&](uint8_t* buf, size_t cap) {
    const size_t n = std::min(cap, stream.size() - at);
    std::copy_n(stream.data() + at, n, buf);
    at += n;
    return n;
  };
  const Deflate64::WriteFn write = [&](const uint8_t*, size_t) {
    ++writes;
    return Status::Error("disk full");
  };
  const Status got = Deflate64::Inflate(read, write);
  EXPECT_FALSE(got.ok());
  EXPECT_EQ("disk full", got.error());
  EXPECT_EQ(1, writes);
}

using Deflate64EntryTest = ZipExtractionTest;

// A Deflate64 entry that inflates past its declared size stops there: the
// file holds no byte beyond it.
TEST_F(Deflate64EntryTest, StopsAtTheDeclaredSize) {
  const std::string full(65539, 'A');
  const Status result = Extract(BuildZip({
      {.name = "long.bin",
       .data = full,
       .uncompressed_size = 1000,
       .method_code = 9,
       .payload = LongestMatchStream()},
  }));
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(dir_.Path("archive.zip") +
                ": entry \"long.bin\": inflates beyond its declared size of "
                "1000 bytes",
            result.error());
  EXPECT_LE(std::filesystem::file_size(platform::PathOf(Out("long.bin"))),
            1000u);
  const Status whole = Extract(BuildZip({
      {.name = "long.bin",
       .data = full,
       .method_code = 9,
       .payload = LongestMatchStream()},
  }));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_TRUE(dir_.Read("out/long.bin") == full);
}

}  // namespace
}  // namespace tovrik::test
