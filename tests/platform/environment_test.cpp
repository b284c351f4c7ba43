#include "platform/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovrik::platform {
namespace {

using Block = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A pair replaces every entry of its own name, never one whose name merely
// starts the same, and a later pair of the same name wins.
TEST(OverlayEnvironmentTest, SetsEachPairOnTopOfTheBlock) {
  struct Case {
    const char* what;
    Block block;
    Pairs pairs;
    Block want;
  };
  const Case kCases[] = {
      {"nothing to set", {"A=1"}, {}, {"A=1"}},
      {"replaces and moves to the end",
       {"A=1", "B=2"},
       {{"A", "9"}},
       {"B=2", "A=9"}},
      {"same prefix is another name",
       {"AB=1", "A_B=2"},
       {{"A", "3"}},
       {"AB=1", "A_B=2", "A=3"}},
      {"drops duplicates", {"A=1", "B=2", "A=3"}, {{"A", ""}}, {"B=2", "A="}},
      {"later pair wins",
       {},
       {{"A", "1"}, {"B", "2"}, {"A", "3"}},
       {"B=2", "A=3"}},
      {"value holding =", {"A=x"}, {{"A", "b=c"}}, {"A=b=c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Block block = c.block;
    OverlayEnvironment(block, c.pairs);
    EXPECT_EQ(c.want, block);
  }
}

}  // namespace
}  // namespace tovrik::platform
