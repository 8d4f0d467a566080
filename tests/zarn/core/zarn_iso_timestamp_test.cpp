#include "zarn/core/zarn_iso_timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "tests/toolkit/util/scoped_time_zone.h"
#include "tests/toolkit/util/timestamp_text_check.h"
#include "tests/zarn/core/fake_realtime_clock.h"
#include "toolkit/util/time_value.h"
#include "zarn/core/zarn_datetime.h"

namespace {

using bex::time_value::fromUnix;
using timestamp_test::kEpoch;
using timestamp_test::write;
using zarn::zarn_iso_timestamp;

std::string utc(std::int64_t value) { return write(&zarn_iso_timestamp::serialize, value); }
std::string local(std::int64_t value) { return write(&zarn_iso_timestamp::serializeLocal, value); }
std::string sendingTime(std::int64_t value) { return write(&zarn_iso_timestamp::serializeSendingTime, value); }

class ZarnIsoTimestamp : public ::testing::Test {
 protected:
  void SetUp() override { zarn_iso_timestamp::init(); }
  void TearDown() override { zarn_iso_timestamp::terminate(); }
};

TEST_F(ZarnIsoTimestamp, BasicForm) {
  timestamp_test::expectTexts(&zarn_iso_timestamp::serialize, timestamp_test::basic_form_cases);
}

TEST_F(ZarnIsoTimestamp, SendingTimeForm) {
  timestamp_test::expectTexts(&zarn_iso_timestamp::serializeSendingTime, timestamp_test::sending_time_form_cases);
}

TEST_F(ZarnIsoTimestamp, LocalFormFollowsTheTimeZone) {
  {
    const bex::testing::scoped_time_zone zone("UTC0");
    EXPECT_EQ(local(fromUnix(1709210096, 789012)), "20240229T123456.789012");
    EXPECT_EQ(local(-1), "0");
  }
  {
    const bex::testing::scoped_time_zone zone("IST-5:30");
    EXPECT_EQ(local(fromUnix(1709210201, 42)), "20240229T180641.000042");
  }
  {
    const bex::testing::scoped_time_zone zone("BRT3");
    EXPECT_EQ(local(kEpoch), "19691231T210000.000000") << "local time before 1970 is still written";
    EXPECT_EQ(local(fromUnix(1709210302, 7)), "20240229T093822.000007");
    EXPECT_EQ(utc(fromUnix(1709210302, 7)), "20240229T123822.000007Z") << "the UTC form ignores the zone";
  }
}

TEST_F(ZarnIsoTimestamp, BufferSizeLimits) {
  char buffer[48];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(zarn_iso_timestamp::serialize(buffer, 22, kEpoch), 0U);
  EXPECT_EQ(zarn_iso_timestamp::serialize(buffer, 22, -1), 0U);
  EXPECT_EQ(zarn_iso_timestamp::serializeLocal(buffer, 22, kEpoch), 0U);
  EXPECT_EQ(zarn_iso_timestamp::serializeSendingTime(buffer, 22, kEpoch), 0U);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << "nothing written";

  EXPECT_EQ(zarn_iso_timestamp::serialize(buffer, 23, kEpoch), 23U);
  EXPECT_EQ(buffer[23], '#') << "no NUL after the text";
  EXPECT_EQ(zarn_iso_timestamp::serializeSendingTime(buffer + 24, 23, kEpoch), 21U);
  EXPECT_EQ(buffer[24 + 21], '#');
}

TEST_F(ZarnIsoTimestamp, FormsAlternatingWithinOneSecondKeepTheirOwnText) {
  const bex::testing::scoped_time_zone zone("IST-5:30");
  const std::int64_t second = fromUnix(1709210096, 0);
  EXPECT_EQ(utc(second + 1), "20240229T123456.000001Z");
  EXPECT_EQ(sendingTime(second + 2000), "20240229-12:34:56.002");
  EXPECT_EQ(local(second + 3), "20240229T180456.000003");
  EXPECT_EQ(utc(second + 999999), "20240229T123456.999999Z");
  EXPECT_EQ(sendingTime(second + 999999), "20240229-12:34:56.999");
  EXPECT_EQ(local(second + 999999), "20240229T180456.999999");
  EXPECT_EQ(utc(second + 1000000), "20240229T123457.000000Z") << "the next second rewrites the prefix";
  EXPECT_EQ(utc(second - 1), "20240229T123455.999999Z");
}

TEST_F(ZarnIsoTimestamp, AFreshThreadWritesNothingForValuesBeforeTheEpoch) {
  // A new cache's entries are empty (second 0); that must not answer for tiny positive values.
  std::thread([] {
    EXPECT_EQ(utc(5), "");
    EXPECT_EQ(local(5), "");
    EXPECT_EQ(sendingTime(5), "");
    EXPECT_EQ(utc(kEpoch), "19700101T000000.000000Z");
    zarn_iso_timestamp::threadTerminate();
  }).join();
}

TEST_F(ZarnIsoTimestamp, AsString) {
  const zarn::zarn_string none = zarn_iso_timestamp::asString(0);
  EXPECT_TRUE(none.pImpl()->isNullInstance());

  const zarn::zarn_string empty = zarn_iso_timestamp::asString(-5);
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(empty.pImpl()->isNullInstance()) << "a new empty string, not the shared one";

  const zarn::zarn_string text = zarn_iso_timestamp::asString(kEpoch + 1500000);
  EXPECT_EQ(text, "19700101T000001.500000Z");
  EXPECT_EQ(text.capacity(), 24U);
  EXPECT_EQ(zarn_iso_timestamp::asString(-1), "0");
}

TEST_F(ZarnIsoTimestamp, CurrentTimeAgreesWithTheDateTimeClock) {
  // Fixed-width texts sort as their times do.
  const std::int64_t before = zarn::zarn_datetime::_getUTC();
  const std::int64_t now = zarn_iso_timestamp::now();
  const zarn::zarn_string text = zarn_iso_timestamp::asString();
  const std::int64_t after = zarn::zarn_datetime::_getUTC();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_LE(zarn_iso_timestamp::asString(before).compare(text), 0);
  EXPECT_GE(zarn_iso_timestamp::asString(after).compare(text), 0);
  EXPECT_EQ(text.length(), 23U);
}

TEST_F(ZarnIsoTimestamp, NowTruncatesToMicroseconds) {
  zarn::testing::fake_realtime_clock clock;
  clock.set(1709210096, 789012999);
  EXPECT_EQ(zarn_iso_timestamp::now(), fromUnix(1709210096, 789012));
  clock.set(1709210096, 999);
  EXPECT_EQ(zarn_iso_timestamp::now(), fromUnix(1709210096, 0)) << "same second, cached second value";
  clock.set(1709210097, 1000);
  EXPECT_EQ(zarn_iso_timestamp::now(), fromUnix(1709210097, 1));
  std::thread([&clock] {
    clock.set(0, 1000);  // Unix second 0 against a fresh cache
    EXPECT_EQ(zarn_iso_timestamp::now(), kEpoch + 1);
    zarn_iso_timestamp::threadTerminate();
  }).join();
}

TEST_F(ZarnIsoTimestamp, TransactionTimeNeverGoesBack) {
  zarn::testing::fake_realtime_clock clock;
  clock.set(1709210096, 500000000);
  const std::int64_t first = zarn_iso_timestamp::txNow();
  EXPECT_EQ(first, fromUnix(1709210096, 500000));
  EXPECT_EQ(zarn_iso_timestamp::txNow(), first) << "the clock stands still";

  clock.set(1709210090, 0);  // stepped back six seconds
  EXPECT_EQ(zarn_iso_timestamp::now(), fromUnix(1709210090, 0));
  EXPECT_EQ(zarn_iso_timestamp::txNow(), first);
  clock.set(1709210096, 500000999);
  EXPECT_EQ(zarn_iso_timestamp::txNow(), first) << "not yet past the last time";
  clock.set(1709210096, 500001000);
  EXPECT_EQ(zarn_iso_timestamp::txNow(), first + 1);
}

TEST_F(ZarnIsoTimestamp, SurvivesTerminateAndInitInOneProcess) {
  zarn::testing::fake_realtime_clock clock;
  clock.set(1709210096, 0);
  EXPECT_EQ(utc(fromUnix(1709210096, 1)), "20240229T123456.000001Z");
  EXPECT_EQ(zarn_iso_timestamp::txNow(), fromUnix(1709210096, 0));

  zarn_iso_timestamp::terminate();  // frees this thread's caches
  zarn_iso_timestamp::terminate();  // a second terminate finds nothing to do
  zarn_iso_timestamp::init();

  EXPECT_EQ(utc(fromUnix(1709210096, 2)), "20240229T123456.000002Z") << "a new cache, not the freed one";
  EXPECT_EQ(sendingTime(fromUnix(1709210096, 3000)), "20240229-12:34:56.003");
  clock.set(1709210000, 0);
  EXPECT_EQ(zarn_iso_timestamp::txNow(), fromUnix(1709210000, 0)) << "the new manager starts from 0";
}

TEST_F(ZarnIsoTimestamp, UseBeforeInitCreatesTheManager) {
  zarn_iso_timestamp::terminate();
  EXPECT_EQ(utc(kEpoch), "19700101T000000.000000Z");
  EXPECT_GT(zarn_iso_timestamp::txNow(), kEpoch);
}

TEST_F(ZarnIsoTimestamp, ThreadTerminateFreesTheThreadsCaches) {
  std::thread([] {
    zarn_iso_timestamp::threadTerminate();  // nothing made yet
    EXPECT_EQ(utc(kEpoch), "19700101T000000.000000Z");
    EXPECT_EQ(local(-1), "0");
    zarn_iso_timestamp::threadTerminate();
    EXPECT_EQ(utc(kEpoch + 1), "19700101T000000.000001Z") << "a new cache after the old was freed";
    zarn_iso_timestamp::threadTerminate();
  }).join();
  zarn_iso_timestamp::terminate();
  std::thread([] { zarn_iso_timestamp::threadTerminate(); }).join();  // no manager: nothing to free
}

}  // namespace
