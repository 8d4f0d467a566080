#include "toolkit/util/friendly_interval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string text(std::uint64_t nanoseconds) { return bex::friendly_interval(nanoseconds).asPrettyString().c_str(); }

TEST(FriendlyInterval, UnitsFromDaysDownToNanoseconds) {
  struct row {
    std::uint64_t nanoseconds;
    const char* text;
  };
  const row rows[] = {
      {0, "0 seconds "},
      {1, "1 nanoseconds"},
      {999, "999 nanoseconds"},
      {1500, "1 microseconds 500 nanoseconds"},
      {2000000, "2 milliseconds "},
      {1000000000, "1 seconds "},
      {1000000001, "1 seconds 1 nanoseconds"},
      {60000000000, "1 minutes 0 seconds "},
      {90000000000, "1 minutes 30 seconds "},
      {60500000000, "1 minutes 500 milliseconds "},
      {86400000000000, "1 days 0 seconds "},
      {90061001001001, "1 days 1 hours 1 minutes 1 seconds 1 milliseconds 1 microseconds 1 nanoseconds"},
      {18446744073709551615UL,
       "213503 days 23 hours 34 minutes 33 seconds 709 milliseconds 551 microseconds 615 nanoseconds"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(text(r.nanoseconds), r.text) << r.nanoseconds;
  }
}

}  // namespace
