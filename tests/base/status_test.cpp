#include "base/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tovrik {
namespace {

Result<int> Half(int n) {
  if (n % 2 != 0) return Result<int>::Error("odd: " + std::to_string(n));
  return n / 2;
}

TEST(StatusTypeTest, OkAndErrorAreDistinctEvenWithEmptyText) {
  EXPECT_TRUE(Status().ok());
  EXPECT_TRUE(Status::Ok().ok());
  EXPECT_EQ("", Status::Ok().error());

  const Status failed = Status::Error("open /x: No such file or directory");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ("open /x: No such file or directory", failed.error());

  EXPECT_FALSE(Status::Error("").ok());
}

TEST(ResultTypeTest, HoldsEitherTheValueOrTheError) {
  const Result<int> even = Half(8);
  ASSERT_TRUE(even.ok());
  EXPECT_EQ(4, even.value());
  EXPECT_EQ("", even.error());
  EXPECT_TRUE(even.status().ok());

  const Result<int> odd = Half(7);
  EXPECT_FALSE(odd.ok());
  EXPECT_EQ("odd: 7", odd.error());
  EXPECT_FALSE(odd.status().ok());
}

TEST(ResultTypeTest, PassesAFailedStatusOnAndMovesOutValues) {
  const Status cause = Status::Error("read /f: Is a directory");
  const Result<std::string> passed = cause;
  EXPECT_EQ("read /f: Is a directory", passed.error());

  // A text value is a value, not an error, even when it is empty.
  EXPECT_TRUE(Result<std::string>(std::string()).ok());

  Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  std::unique_ptr<int> taken = std::move(owned).value();
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(5, *taken);
}

}  // namespace
}  // namespace tovrik
