#include "zarn/core/zarn_byte_search_self_test.h"

#include <array>

namespace zarn::byte_search {

self_test_outcome checkSearch(search_function search) {
  constexpr std::size_t kSize = 1024;
  std::array<std::uint8_t, kSize> buffer{};
  buffer[kSize - 1] = 1;
  for (std::size_t k = 1; k <= kSize; ++k) {
    const std::uint8_t* window = buffer.data() + kSize - k;
    for (std::size_t n = 1; n < k; ++n) {
      if (search(window, n, 1) != kNotFound) {
        return self_test_outcome::foundInPrefix;
      }
    }
    if (search(window, k, 1) != k - 1) {
      return self_test_outcome::missedInWindow;
    }
  }
  return self_test_outcome::passed;
}

self_test_result runSelfTest(bool sse42) {
  self_test_result result;
  if (sse42) {
    result.variant0 = checkSearch(findSse42);
  }
  result.variant1 = checkSearch(findSse2);
  return result;
}

}  // namespace zarn::byte_search
