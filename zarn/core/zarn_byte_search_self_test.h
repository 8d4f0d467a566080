#pragma once

#include <string_view>

#include "zarn/core/zarn_byte_search.h"

// The start-up check that the byte searches behave on this processor. The configuration loader runs it
// while validating and reports each variant's failure with the message of its kind, as it stands.
namespace zarn::byte_search {

// A search over the first n bytes of a window found the byte that is only the window's last.
inline constexpr std::string_view kFoundInPrefixMessage = "Host environment issue: custom SSE memchr failed. (0)";
// A search over a whole window did not find its last byte.
inline constexpr std::string_view kMissedInWindowMessage = "Host environment issue: custom SSE memchr failed. (1)";

// How one variant's check ended; the two failures name the message to report.
enum class self_test_outcome { passed, skipped, foundInPrefix, missedInWindow };

struct self_test_result {
  self_test_outcome variant0 = self_test_outcome::skipped;
  self_test_outcome variant1 = self_test_outcome::skipped;
};

// Checks one search on a 1024-byte buffer of zeros whose last byte is 1: for every window of the last k
// bytes (k = 1 to 1024), no prefix of 1 to k - 1 bytes may hold a 1, and the whole window holds it at its
// end. Stops at the first failure.
self_test_outcome checkSearch(search_function search);

// Checks variant 0, unless `sse42` is false (it then reads skipped), then variant 1.
self_test_result runSelfTest(bool sse42 = sse42Usable());

}  // namespace zarn::byte_search
