#include "zarn/engine/zarn_global.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace {

using namespace zarn::zarn_global;
using zarn::zarn_string;

std::string text(const zarn_string& s) { return std::string(s.data(), s.length()); }

std::uint64_t crc64(const std::string& bytes) {
  std::uint64_t r = ~0ull;
  for (unsigned char b : bytes) {
    r ^= b;
    for (int i = 0; i < 8; ++i) r = (r & 1) ? (r >> 1) ^ 0x95AC9329AC4BC9B5ull : r >> 1;
  }
  return r;
}

// The configuration manager holds the settings init reads; every test leaves the instance idle.
class zarn_global_test : public ::testing::Test {
 protected:
  void SetUp() override { zarn::zarn_config::init(); }
  void TearDown() override {
    instance::stop();
    zarn::zarn_config::terminate();
  }
  void initWith(const char* name, const char* group) {
    zarn::zarn_config_data::global().Name.value = name;
    zarn::zarn_config_data::global().Group.value = group;
    instance::init();
  }
};

TEST_F(zarn_global_test, IdentityHashesAndTextsFollowNameAndGroup) {
  initWith("a", "b");
  EXPECT_EQ(text(instance::name()), "a");
  EXPECT_EQ(text(instance::group()), "b");
  EXPECT_EQ(instance::nameHash(), crc64("a"));
  EXPECT_EQ(instance::groupNameHash(), crc64("b"));
  EXPECT_EQ(instance::sourceGroupNameHash(), crc64(std::string("a\x01"
                                                               "b")));
  EXPECT_EQ(text(instance::nameHashAsString()), std::to_string(crc64("a")));
  EXPECT_EQ(text(instance::sourceGroupPreamble()), R"({"source":"a","group":"b",)");
  EXPECT_EQ(text(xml::sourceString()), "<Src>a</Src>");
  char out[32] = {};
  EXPECT_EQ(xml::appendSource(out), 12u);
  EXPECT_EQ(std::string(out), "<Src>a</Src>");
}

TEST_F(zarn_global_test, MissingNameAndGroupDefault) {
  initWith("", "");
  EXPECT_EQ(text(instance::name()), "ZARN");
  EXPECT_EQ(text(instance::group()), "ZARN");
  EXPECT_EQ(instance::groupNameHash(), instance::nameHash());
  EXPECT_NE(instance::sourceGroupNameHash(), instance::nameHash());
}

TEST_F(zarn_global_test, NamesThatWouldBreakAMessageHeaderAreEscaped) {
  initWith("a\"<&", "g\\");
  EXPECT_EQ(text(instance::sourceGroupPreamble()), R"({"source":"a\"<&","group":"g\\",)");
  EXPECT_EQ(text(xml::sourceString()), "<Src>a&quot;&lt;&amp;</Src>");
}

TEST_F(zarn_global_test, RunStateMovesOnlyThroughItsTransitions) {
  EXPECT_EQ(instance::start(), 1u);  // an uninitialised instance is taken to running by start
  instance::stop();
  EXPECT_TRUE(instance::g_isShutdown.load());
  initWith("first", "");
  EXPECT_FALSE(instance::g_isShutdown.load());
  initWith("second", "");  // a second init without stop changes nothing
  EXPECT_EQ(text(instance::name()), "first");
  EXPECT_EQ(instance::start(), 0u);
}

TEST(zarn_global_hash, SeparatorKeepsNamePairsApart) {
  EXPECT_NE(instance::computeSourceGroupNameHash("ab", "c"), instance::computeSourceGroupNameHash("a", "bc"));
  EXPECT_EQ(instance::computeSourceGroupNameHash("ab", "c"), crc64(std::string("ab\x01"
                                                                               "c")));
}

TEST(zarn_global_flags, BootstrapIsHeldByOneRunAtATime) {
  EXPECT_TRUE(instance::startBootstrap());
  EXPECT_FALSE(instance::startBootstrap());
  EXPECT_TRUE(instance::stopBootstrap());
  EXPECT_FALSE(instance::stopBootstrap());
}

TEST(zarn_global_flags, OnlyTheExactWordSetsThePreviousClientPreference) {
  instance::setNameInUsePreference("Previous");
  instance::setNameInUsePreference("previous ");
  EXPECT_FALSE(instance::isUsePreviousClient());
  instance::setNameInUsePreference("previous");
  instance::setNameInUsePreference("other");
  EXPECT_TRUE(instance::isUsePreviousClient());
}

TEST(zarn_global_flags, UnhealthyShutdownCallsTheStoredFunction) {
  instance::unhealthyFatalShutdown();  // nothing stored: nothing happens
  int calls = 0;
  instance::setUnhealthyFatalShutdownFunction([&] { ++calls; });
  instance::unhealthyFatalShutdown();
  instance::setUnhealthyFatalShutdownFunction({});
  instance::unhealthyFatalShutdown();
  EXPECT_EQ(calls, 1);
}

TEST(zarn_global_flags, OnlyTheFirstShutdownRequestReachesTheLogger) {
  EXPECT_FALSE(bex::zarn_logger::isShutdownInitiated());
  instance::initiateShutdown();
  EXPECT_TRUE(instance::g_isShutdownInitiated.load());
  EXPECT_TRUE(bex::zarn_logger::isShutdownInitiated());
  instance::initiateShutdown();
  EXPECT_TRUE(instance::g_isShutdownInitiated.load());
}

TEST(zarn_global_flags, ProcessNameIsCutToTheArgumentArea) {
  char area[] = "abcdefgh";
  instance::setArgv0(area, 8);
  instance::setProcessName("xyz");
  EXPECT_EQ(std::string(area, 8), "xyz     ");
  instance::setProcessName("0123456789");
  EXPECT_EQ(std::string(area, 8), "01234567");
  EXPECT_EQ(area[8], '\0');
  instance::setArgv0(nullptr, 0);
}

TEST_F(zarn_global_test, LogWritesNameHashAndGroup) {
  initWith("a", "b");
  bex::log_capture_sink sink;
  instance::log();
  EXPECT_EQ(sink.texts(bex::errors::E000002), std::vector<std::string>{"ZARN server instance name: a\n"});
  EXPECT_EQ(sink.texts(bex::errors::E000054),
            std::vector<std::string>{"ZARN instance name hash " + std::to_string(crc64("a")) + "\n"});
  EXPECT_EQ(sink.texts(bex::errors::E000033), std::vector<std::string>{"ZARN server group name: b\n"});
}

}  // namespace
