#include "zarn/core/zarn_byte_search_self_test.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace bs = zarn::byte_search;
using bs::self_test_outcome;

TEST(ByteSearchSelfTest, BothVariantsPassOnThisProcessor) {
  const bool sse42 = __builtin_cpu_supports("sse4.2") != 0;
  const bs::self_test_result result = bs::runSelfTest(sse42);
  EXPECT_EQ(result.variant0, sse42 ? self_test_outcome::passed : self_test_outcome::skipped);
  EXPECT_EQ(result.variant1, self_test_outcome::passed);
}

TEST(ByteSearchSelfTest, VariantZeroIsSkippedWithoutSse42) {
  const bs::self_test_result result = bs::runSelfTest(false);
  EXPECT_EQ(result.variant0, self_test_outcome::skipped);
  EXPECT_EQ(result.variant1, self_test_outcome::passed);
}

std::size_t memchrIndex(const void* data, std::size_t length, std::uint8_t byte) {
  const void* found = std::memchr(data, byte, length);
  return found == nullptr ? bs::kNotFound
                          : static_cast<std::size_t>(static_cast<const char*>(found) - static_cast<const char*>(data));
}

// Faulty searches, each first caught by one kind of check.
std::size_t alwaysFirst(const void*, std::size_t, std::uint8_t) { return 0; }
std::size_t never(const void*, std::size_t, std::uint8_t) { return bs::kNotFound; }
std::size_t blindInLongWindows(const void* data, std::size_t length, std::uint8_t byte) {
  return length == 1024 ? bs::kNotFound : memchrIndex(data, length, byte);
}
std::size_t offByOne(const void* data, std::size_t length, std::uint8_t byte) {
  const std::size_t index = memchrIndex(data, length, byte);
  return index == bs::kNotFound ? index : index + 1;
}

TEST(ByteSearchSelfTest, ReportsTheKindOfTheFirstFailure) {
  const struct {
    bs::search_function search;
    self_test_outcome expected;
  } cases[] = {
      {memchrIndex, self_test_outcome::passed},      {alwaysFirst, self_test_outcome::foundInPrefix},
      {never, self_test_outcome::missedInWindow},    {blindInLongWindows, self_test_outcome::missedInWindow},
      {offByOne, self_test_outcome::missedInWindow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bs::checkSearch(c.search), c.expected);
  }
}

}  // namespace
