/*
 * Checks SHA-256 digests against known values, shows that the way a message is split among Update
 * calls does not change its digest, and pins down which texts ParseHex takes. HexOf hashes a
 * message in one Update and serves as the reference for the piecewise test.
 */
#include "package/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrik {
namespace {

std::string HexOf(std::string_view message) {
  Sha256 sha;
  sha.Update(message);
  return Sha256::ToHex(sha.Finish());
}

TEST(Sha256Test, StandardVectors) {
  struct Case {
    std::string message;
    std::string_view digest;
  };
  const Case kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : kCases) {
    // Traces the length, since one message is a million characters long.
    SCOPED_TRACE(testing::Message() << "length " << c.message.size());
    EXPECT_EQ(c.digest, HexOf(c.message));
  }
}

TEST(Sha256Test, PiecewiseUpdatesMatchOneUpdate) {
  // Pieces of every size from 1 to 130 bytes cross the 64-byte block and the
  // 56-byte padding boundaries at every offset.
  std::string message;
  // The low byte of i * 7 repeats only after 256 steps, so lost or swapped pieces change the
  // digest.
  for (int i = 0; i < 3000; ++i) message.push_back(static_cast<char>(i * 7));
  for (size_t piece = 1; piece <= 130; ++piece) {
    SCOPED_TRACE(testing::Message() << "piece " << piece);
    Sha256 sha;
    for (size_t at = 0; at < message.size(); at += piece) {
      // substr stops at the end of the message: with pieces of 130, the 24th holds the last 10
      // bytes.
      sha.Update(std::string_view(message).substr(at, piece));
    }
    EXPECT_EQ(HexOf(message), Sha256::ToHex(sha.Finish()));
  }
  // Messages of 55, 56 and 64 bytes need one or two padding blocks.
  EXPECT_EQ("9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
            HexOf(std::string(55, 'a')));
  // Padding adds at least 9 bytes, a marker and the 8-byte length: 55 + 9 fills one block, 56 + 9
  // = 65 needs a second.
  EXPECT_EQ("b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
            HexOf(std::string(56, 'a')));
  EXPECT_EQ("ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
            HexOf(std::string(64, 'a')));
}

TEST(Sha256Test, ParseHexAcceptsOnlySixtyFourHexDigits) {
  const std::string lower(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  struct Case {
    std::string text;
    // The accepted text in lower case without surrounding white space, or nullopt when refused.
    std::optional<std::string> want;
  };
  // The refused texts include 63 and 65 digits, and two of the right length with one wrong
  // character, at the start or in the middle.
  const Case kCases[] = {
      {lower, lower},
      {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
       lower},
      {"  " + lower + "\t\n", lower},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {lower.substr(1), std::nullopt},
      {lower + "0", std::nullopt},
      {"g" + lower.substr(1), std::nullopt},
      {lower.substr(0, 32) + " " + lower.substr(33), std::nullopt},
      {"sha256:" + lower, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=\"" << c.text << "\"");
    EXPECT_EQ(c.want, Sha256::ParseHex(c.text));
  }
}

}  // namespace
}  // namespace tovrik
