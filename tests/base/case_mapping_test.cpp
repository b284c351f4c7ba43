#include "base/case_mapping.h"

#include <gtest/gtest.h>

namespace tovrik::text {
namespace {

// Unicode's simple mapping, one code point to one: letters of several
// scripts and planes lower, everything else stays as it is.
TEST(CaseMappingTest, LowersByTheSimpleInvariantMapping) {
  struct Case {
    char32_t in;
    char32_t want;
  };
  const Case kCases[] = {
      {U'A', U'a'},       {U'z', U'z'}, {U'1', U'1'}, {0x00C9, 0x00E9},  // É
      {0x03A3, 0x03C3},    // Σ, with no final-sigma context
      {0x0410, 0x0430},    // Cyrillic А
      {0x10400, 0x10428},  // Deseret, beyond the 16-bit plane
      {0x00DF, 0x00DF},    // ß has no lower-case form of its own
      {0x4E2D, 0x4E2D},    // 中 has no case
      {0xFFFD, 0xFFFD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t{c.in});
    EXPECT_EQ(uint32_t{c.want}, uint32_t{SimpleLowerCase(c.in)});
  }
}

}  // namespace
}  // namespace tovrik::text
