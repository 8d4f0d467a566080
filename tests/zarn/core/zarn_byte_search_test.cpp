#include "zarn/core/zarn_byte_search.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "toolkit/util/system/system.h"

namespace {

using zarn::byte_search::kNotFound;
using zarn::byte_search::search_function;

// One readable page between two PROT_NONE pages, so a read outside it faults.
class guarded_page {
 public:
  guarded_page() : _pageSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* mapping = mmap(nullptr, 3 * _pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapping, MAP_FAILED);
    _mapping = static_cast<std::uint8_t*>(mapping);
    EXPECT_EQ(mprotect(_mapping, _pageSize, PROT_NONE), 0);
    EXPECT_EQ(mprotect(_mapping + 2 * _pageSize, _pageSize, PROT_NONE), 0);
  }
  ~guarded_page() { munmap(_mapping, 3 * _pageSize); }
  guarded_page(const guarded_page&) = delete;
  guarded_page& operator=(const guarded_page&) = delete;

  std::uint8_t* begin() const { return _mapping + _pageSize; }
  std::uint8_t* end() const { return _mapping + 2 * _pageSize; }

 private:
  std::size_t _pageSize;
  std::uint8_t* _mapping;
};

struct variant {
  const char* name;
  search_function search;
  bool needsSse42;

  friend void PrintTo(const variant& v, std::ostream* os) { *os << v.name; }
};

class ByteSearchTest : public testing::TestWithParam<variant> {
 protected:
  void SetUp() override {
    if (GetParam().needsSse42 && !__builtin_cpu_supports("sse4.2")) {
      GTEST_SKIP() << "processor lacks SSE4.2";
    }
  }

  std::size_t find(const std::uint8_t* data, std::size_t length, std::uint8_t byte) const {
    return GetParam().search(data, length, byte);
  }

  // Every length up to 1024 and every position of the byte, plus its absence, in windows placed by
  // `windowAt(length)`. The page is filled with the byte, so a byte outside the window that the search
  // reads but should have masked off shows up as a wrong index.
  template <class Place>
  void sweep(const Place& windowAt) {
    constexpr std::uint8_t kByte = 0x80;
    std::memset(page.begin(), kByte, page.end() - page.begin());
    for (std::size_t length = 0; length <= 1024; ++length) {
      std::uint8_t* window = windowAt(length);
      for (std::size_t i = 0; i < length; ++i) {
        window[i] = static_cast<std::uint8_t>(kByte + 1 + i % 255);
      }
      for (std::size_t position = 0; position <= length; ++position) {
        const std::uint8_t saved = position < length ? window[position] : 0;
        if (position < length) {
          window[position] = kByte;
        }
        const void* reference = std::memchr(window, kByte, length);
        const std::size_t expected = position < length ? position : kNotFound;
        ASSERT_EQ(reference == nullptr ? kNotFound : static_cast<const std::uint8_t*>(reference) - window, expected);
        ASSERT_EQ(find(window, length, kByte), expected)
            << "window at page offset " << window - page.begin() << ", length " << length;
        if (position < length) {
          window[position] = saved;
        }
      }
      std::memset(window, kByte, length);
    }
  }

  guarded_page page;
};

TEST_P(ByteSearchTest, MatchesMemchrInWindowsStartingAtEveryOffsetAfterAGuardPage) {
  for (std::size_t offset = 0; offset < 16; ++offset) {
    sweep([&](std::size_t) { return page.begin() + offset; });
  }
}

TEST_P(ByteSearchTest, MatchesMemchrInWindowsEndingAtEveryOffsetBeforeAGuardPage) {
  for (std::size_t gap = 0; gap < 16; ++gap) {
    sweep([&](std::size_t length) { return page.end() - gap - length; });
  }
}

TEST_P(ByteSearchTest, TellsEveryByteValueFromAllOthers) {
  for (int target = 0; target < 256; ++target) {
    std::uint8_t* window = page.begin() + 7;
    std::size_t length = 0;
    for (int other = 0; other < 256; ++other) {
      if (other != target) {
        window[length++] = static_cast<std::uint8_t>(other);
      }
    }
    window[length] = static_cast<std::uint8_t>(target);
    EXPECT_EQ(find(window, length, static_cast<std::uint8_t>(target)), kNotFound) << target;
    EXPECT_EQ(find(window, length + 1, static_cast<std::uint8_t>(target)), length) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, ByteSearchTest,
                         testing::Values(variant{"Sse42", zarn::byte_search::findSse42, true},
                                         variant{"Sse2", zarn::byte_search::findSse2, false}),
                         [](const testing::TestParamInfo<variant>& info) { return info.param.name; });

TEST(ByteSearchUsableTest, FollowsTheRecordedProcessorFlag) {
  bex::system::init();
#ifdef ZARN_COMPAT_BUILD
  EXPECT_FALSE(zarn::byte_search::sse42Usable());
#else
  EXPECT_EQ(zarn::byte_search::sse42Usable(), __builtin_cpu_supports("sse4.2") != 0);
#endif
}

}  // namespace
