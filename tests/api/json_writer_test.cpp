/*
 * Drives JsonWriter call by call and compares the text collected so far, read with View or taken
 * with Release. The sequences cover where commas go, how each kind of value is written, and what
 * happens with empty optionals and refused numbers. The fixture gives each test a new writer, so
 * no text carries over between tests.
 */
#include "api/json_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovrik {
namespace {

using namespace std::chrono_literals;

class JsonWriterTest : public testing::Test {
 protected:
  // Must stay declared before writer_: members are constructed in declaration order, and the
  // writer is constructed from this table.
  JsonNameTable names_;
  JsonWriter writer_{names_, /*capacity=*/8};  // small: growth is exercised
};

TEST_F(JsonWriterTest, PlacesCommasBetweenMembersAndElementsOnly) {
  // Given nested objects and arrays, commas appear between siblings only.
  writer_.BeginObject();
  writer_.Name(JsonName::kProfiles);
  writer_.BeginArray();
  writer_.Int(1);
  // Containers closed without content must still count as elements of the outer array, or the
  // comma before the next sibling would be lost: the expected part is 1,{},[],null.
  writer_.BeginObject();
  writer_.EndObject();
  writer_.BeginArray();
  writer_.EndArray();
  writer_.Null();
  writer_.EndArray();
  writer_.Name(JsonName::kSuccess);
  writer_.Bool(false);
  writer_.Name("a key");
  writer_.BeginObject();
  writer_.Name(JsonName::kError);
  writer_.String("x");
  writer_.EndObject();
  writer_.EndObject();
  EXPECT_EQ(
      R"({"profiles":[1,{},[],null],"success":false,"a key":{"error":"x"}})",
      writer_.View());
}

TEST_F(JsonWriterTest, WritesEachValueKind) {
  const auto time = std::chrono::sys_days{std::chrono::year{2025} /
                                          std::chrono::August / 20} +
                    10h + 15min + 30s + 123ms;
  writer_.BeginArray();
  writer_.Bool(true);
  // The smallest 64-bit value has no positive counterpart, so a writer that negates before
  // printing digits would fail here.
  writer_.Int(std::numeric_limits<int64_t>::min());
  writer_.Int(int64_t{0});
  writer_.Double(12.5);
  writer_.String("<a/b>");
  writer_.Time(time);
  writer_.ZeroTime();
  writer_.Duration(42min + 17s);
  writer_.EndArray();
  EXPECT_EQ(
      "[true,-9223372036854775808,0,12.5,\"\\u003Ca/b\\u003E\","
      "\"2025-08-20T10:15:30.123Z\",\"0001-01-01T00:00:00\",\"00:42:17\"]",
      writer_.View());
}

// Each empty optional is paired with one that holds an empty string, 0, false or the epoch. Only
// the missing value may become null; a test for zero or emptiness instead of presence would break
// the second of each pair.
TEST_F(JsonWriterTest, OptionalValuesWithoutValueAreNull) {
  writer_.BeginArray();
  writer_.String(std::optional<std::string>());
  writer_.String(std::optional<std::string>(""));
  writer_.Int(std::optional<int32_t>());
  writer_.Int(std::optional<int32_t>(0));
  writer_.Bool(std::optional<bool>());
  writer_.Bool(std::optional<bool>(false));
  writer_.Time(std::optional<std::chrono::system_clock::time_point>());
  writer_.Time(std::optional(std::chrono::system_clock::time_point{}));
  writer_.EndArray();
  EXPECT_EQ(R"([null,"",null,0,null,false,null,"1970-01-01T00:00:00Z"])",
            writer_.View());
}

TEST_F(JsonWriterTest, MapKeysAreEscapedLikeTexts) {
  writer_.BeginObject();
  writer_.Name("K'1");
  writer_.String("v");
  writer_.Name("\u00E9");
  writer_.Null();
  writer_.EndObject();
  EXPECT_EQ(R"({"K\u00271":"v","\u00E9":null})", writer_.View());
}

TEST_F(JsonWriterTest, RefusesDoublesThatAreNotFinite) {
  // Given a started array, a NaN or infinity throws and writes nothing.
  writer_.BeginArray();
  writer_.Int(1);
  const double kBad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
  for (double bad : kBad) {
    SCOPED_TRACE(testing::Message() << bad);
    EXPECT_THROW(writer_.Double(bad), std::invalid_argument);
    // Not even the comma due before a second element may appear, so the value has to be checked
    // before any output. The unchanged text also lets the loop go on with the same writer.
    EXPECT_EQ("[1", writer_.View());
  }
}

TEST_F(JsonWriterTest, LongTextsGrowTheBufferAndReleaseEmptiesTheWriter) {
  const std::string long_text(10000, 'x');
  writer_.String(long_text);
  // The text is far longer than the initial capacity of 8. Release hands it over and also resets
  // the comma state, which the 7 written afterwards checks.
  EXPECT_EQ("\"" + long_text + "\"", writer_.Release());
  EXPECT_EQ("", writer_.View());
  writer_.Int(int64_t{7});  // a fresh text: no comma from before
  EXPECT_EQ("7", writer_.Release());
}

}  // namespace
}  // namespace tovrik
