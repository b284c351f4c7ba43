#include "platform/dynamic_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>

namespace tovrik::platform {
namespace {

using ::testing::StartsWith;

// A library every process of this system has loaded already.
constexpr const char* kSystemLibrary = "libc.so.6";

TEST(DynamicLibraryTest, FindsAFunctionThatCanBeCalled) {
  Result<DynamicLibrary> library = DynamicLibrary::Load(kSystemLibrary);
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_EQ(kSystemLibrary, library->name());
  Result<void*> symbol = library->Find("strlen");
  ASSERT_TRUE(symbol.ok()) << symbol.error();
  auto strlen_fn = reinterpret_cast<size_t (*)(const char*)>(*symbol);
  EXPECT_EQ(6u, strlen_fn("tovrik"));
}

TEST(DynamicLibraryTest, FailuresNameTheOperationAndWhat) {
  // Given a library that is not there and a symbol a library lacks, each
  // failure says which operation failed on what, and why.
  Result<DynamicLibrary> missing =
      DynamicLibrary::Load("libtovrik-no-such-library.so.0");
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.error(),
              StartsWith("load libtovrik-no-such-library.so.0: "));
  EXPECT_GT(missing.error().size(),
            sizeof("load libtovrik-no-such-library.so.0: ") - 1);

  Result<DynamicLibrary> library = DynamicLibrary::Load(kSystemLibrary);
  ASSERT_TRUE(library.ok()) << library.error();
  Result<void*> symbol = library->Find("tovrik_no_such_symbol");
  ASSERT_FALSE(symbol.ok());
  EXPECT_THAT(symbol.error(), StartsWith("look up tovrik_no_such_symbol: "));
  EXPECT_GT(symbol.error().size(),
            sizeof("look up tovrik_no_such_symbol: ") - 1);
}

}  // namespace
}  // namespace tovrik::platform
