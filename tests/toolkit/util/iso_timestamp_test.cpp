#include "toolkit/util/iso_timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "tests/toolkit/util/scoped_time_zone.h"
#include "tests/toolkit/util/timestamp_text_check.h"
#include "toolkit/util/time_value.h"

namespace {

using bex::iso_timestamp;
using bex::time_value::fromUnix;
using timestamp_test::kEpoch;
using timestamp_test::write;

std::string logStamp(std::int64_t seconds, std::int64_t microseconds) {
  char buffer[40];
  std::memset(buffer, '#', sizeof buffer);
  const timeval time{seconds, microseconds};
  const std::size_t written = iso_timestamp::serialize_utc_with_offset(buffer, sizeof buffer, time);
  EXPECT_EQ(buffer[written], '#');
  return std::string(buffer, written);
}

TEST(IsoTimestamp, BasicForm) {
  timestamp_test::expectTexts(&iso_timestamp::serialize, timestamp_test::basic_form_cases);
}

TEST(IsoTimestamp, SendingTimeForm) {
  timestamp_test::expectTexts(&iso_timestamp::serializeSendingTime, timestamp_test::sending_time_form_cases);
}

TEST(IsoTimestamp, BufferSizeLimits) {
  char buffer[48];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(iso_timestamp::serialize(buffer, 22, kEpoch), 0U);
  EXPECT_EQ(iso_timestamp::serialize(buffer, 22, -1), 0U);
  EXPECT_EQ(iso_timestamp::serializeSendingTime(buffer, 22, kEpoch), 0U);
  const timeval time{0, 0};
  EXPECT_EQ(iso_timestamp::serialize_utc_with_offset(buffer, 31, time), 0U);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << "nothing written";

  EXPECT_EQ(iso_timestamp::serialize(buffer, 23, kEpoch), 23U);
  EXPECT_EQ(buffer[23], '#') << "no NUL after the text";
  EXPECT_EQ(iso_timestamp::serializeSendingTime(buffer + 24, 23, kEpoch), 21U);
  EXPECT_EQ(buffer[24 + 21], '#');
}

TEST(IsoTimestamp, FormsAlternatingWithinOneSecondKeepTheirOwnText) {
  const std::int64_t second = fromUnix(1709210096, 0);
  EXPECT_EQ(write(&iso_timestamp::serialize, second + 1), "20240229T123456.000001Z");
  EXPECT_EQ(write(&iso_timestamp::serializeSendingTime, second + 2000), "20240229-12:34:56.002");
  EXPECT_EQ(write(&iso_timestamp::serialize, second + 999999), "20240229T123456.999999Z");
  EXPECT_EQ(write(&iso_timestamp::serializeSendingTime, second + 999999), "20240229-12:34:56.999");
  EXPECT_EQ(write(&iso_timestamp::serialize, second + 1000000), "20240229T123457.000000Z") << "next second";
  EXPECT_EQ(write(&iso_timestamp::serialize, second - 1), "20240229T123455.999999Z") << "earlier second";
}

TEST(IsoTimestamp, AFreshThreadWritesNothingForValuesBeforeTheEpoch) {
  // A new thread's cache is empty; its emptiness must not answer for tiny positive values.
  std::thread([] {
    EXPECT_EQ(write(&iso_timestamp::serialize, 5), "");
    EXPECT_EQ(write(&iso_timestamp::serializeSendingTime, 5), "");
    EXPECT_EQ(write(&iso_timestamp::serialize, kEpoch), "19700101T000000.000000Z");
  }).join();
}

TEST(IsoTimestamp, LogStampInUtc) {
  const bex::testing::scoped_time_zone zone("UTC0");
  EXPECT_EQ(logStamp(0, 0), "1970-01-01T00:00:00.000000");
  EXPECT_EQ(logStamp(1709210096, 789012), "2024-02-29T12:34:56.789012");
  EXPECT_EQ(logStamp(1709210096, 5), "2024-02-29T12:34:56.000005") << "same second, cached prefix";
  EXPECT_EQ(logStamp(1709210100, 1500000), "2024-02-29T12:35:01.500000") << "a million microseconds carry";
  EXPECT_EQ(logStamp(1709210100, -1), "2024-02-29T12:34:59.999999") << "negative microseconds borrow";
  EXPECT_EQ(logStamp(4107542400, 0), "2100-03-01T00:00:00.000000");
}

TEST(IsoTimestamp, LogStampEastOfUtc) {
  const bex::testing::scoped_time_zone zone("IST-5:30");
  EXPECT_EQ(logStamp(1709210201, 789012), "2024-02-29T18:06:41.789012+05:30");
  EXPECT_EQ(logStamp(1709210201, 1), "2024-02-29T18:06:41.000001+05:30") << "cached offset";
}

TEST(IsoTimestamp, LogStampWestOfUtc) {
  const bex::testing::scoped_time_zone zone("BRT3");
  EXPECT_EQ(logStamp(1709210302, 5), "2024-02-29T09:38:22.000005-03:00");
  EXPECT_EQ(logStamp(1709210302, 6), "2024-02-29T09:38:22.000006-03:00");
  EXPECT_EQ(logStamp(1, 0), "1969-12-31T21:00:01.000000-03:00");
}

TEST(IsoTimestamp, AsString) {
  const zarn::zarn_string none = iso_timestamp::asString(0);
  EXPECT_TRUE(none.pImpl()->isNullInstance());

  const zarn::zarn_string empty = iso_timestamp::asString(-5);
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(empty.pImpl()->isNullInstance()) << "a new empty string, not the shared one";

  const zarn::zarn_string text = iso_timestamp::asString(kEpoch + 1500000);
  EXPECT_EQ(text, "19700101T000001.500000Z");
  EXPECT_EQ(text.capacity(), 24U);
  EXPECT_EQ(iso_timestamp::asString(-1), "0");
}

}  // namespace
