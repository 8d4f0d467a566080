#include <gtest/gtest.h>

#include <string>

#include "config_test_support.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
namespace zarn_config = zarn::zarn_config;
using zarn_config::config_error_sink;

TEST(ConfigReportTest, OutsideTheGlobalLoadReportsGoToTheThreadsSinkOrNowhere) {
  bex::log_capture_sink log;
  ::testing::internal::CaptureStderr();
  zarn_config::error("dropped");
  {
    config_error_sink outer;
    zarn_config::error("outer error");
    {
      config_error_sink inner;
      zarn_config::error("inner error");
      zarn_config::warning("inner warning");
      zarn_config::suggestion("dropped even with a sink");
      EXPECT_EQ(inner.errors, std::vector<zarn_string>{"inner error"});
      EXPECT_EQ(inner.warnings, std::vector<zarn_string>{"inner warning"});
    }
    EXPECT_EQ(zarn_config::g_threadLocalErrorSink, &outer);
    zarn_config::warning("outer warning");
    EXPECT_EQ(outer.errors, std::vector<zarn_string>{"outer error"});
    EXPECT_EQ(outer.warnings, std::vector<zarn_string>{"outer warning"});
  }
  EXPECT_EQ(zarn_config::g_threadLocalErrorSink, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(log.records().empty());
}

using ConfigGlobalReportTest = zarn_config_test::GlobalConfigTest;

TEST_F(ConfigGlobalReportTest, ANonFatalLoadCountsWritesAndLogsEveryReport) {
  startWith("<ZARNConfig/>");
  log.clear();
  ::testing::internal::CaptureStderr();
  zarn_config::error("first");
  zarn_config::warning("second");
  zarn_config::suggestion("third");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: first\nWarning: second\n\nSuggestion: third\n\n");
  EXPECT_EQ(zarn_config::errorCount(), 1u);
  EXPECT_EQ(zarn_config::warningCount(), 2u);
  EXPECT_EQ(log.texts(bex::errors::E000035),
            std::vector<std::string>{"Critical error during configuration validation: first\n"});
  EXPECT_EQ(log.texts(bex::errors::E000034),
            std::vector<std::string>{"Warning during configuration validation: second\n"});
  EXPECT_EQ(log.texts(bex::errors::E000055), std::vector<std::string>{"Suggested configuration change: third\n"});
}

TEST_F(ConfigGlobalReportTest, DisablingValidationAppliesToTheNextParseOnThisThreadOnly) {
  startWith("<ZARNConfig>\n<Name>n</Name>\n</ZARNConfig>\n");
  zarn_config::disableValidation();
  EXPECT_FALSE(zarn_config::isValidationEnabled());
  EXPECT_EQ(zarn_config::getConfigLocation(2), "line 2");
  zarn::zarn_config_data peer;
  zarn_config::g_isGlobalInit = false;
  EXPECT_TRUE(peer.parse("<ZARNConfig><Name>peer</Name></ZARNConfig>"));
  zarn_config::g_isGlobalInit = true;
  EXPECT_TRUE(zarn_config::isValidationEnabled());
  EXPECT_EQ(zarn_config::getConfigLocation(2), "config.xml line 2");
}

using ConfigGlobalReportDeathTest = zarn_config_test::GlobalConfigTest;

TEST_F(ConfigGlobalReportDeathTest, AnErrorBeforeInitEndsTheLoad) {
  zarn_config::terminate();
  EXPECT_EXIT(zarn_config::error("too early"), ::testing::ExitedWithCode(1), "^Error: too early\n$");
  zarn_config::init();
}

// A peer's configuration or a run-time definition: outside input, read without includes or entities.
TEST(ConfigOutsideTextTest, ARejectedTextIsReportedToTheSinkAndNeverEndsTheProcess) {
  config_error_sink sink;
  zarn::zarn_config_data peer;
  EXPECT_FALSE(peer.parse("<ZARNConfig><Name>"));
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(std::string(sink.errors[0].c_str()).rfind("configuration parsing error on line 1: ", 0), 0u)
      << sink.errors[0];
  EXPECT_FALSE(peer.isValid());
  EXPECT_EQ(peer.asString(), "");
}

TEST(ConfigOutsideTextTest, EntitiesAreNotSubstituted) {
  // The memory limits default from the host's facts.
  bex::system::init();
  zarn_config_test::config_directory files;
  const std::string secret = files.write("secret.txt", "top secret");
  config_error_sink sink;
  zarn::zarn_config_data peer;
  ASSERT_TRUE(peer.parse(("<!DOCTYPE ZARNConfig [<!ENTITY leak SYSTEM \"file://" + secret +
                          "\">]><ZARNConfig><Name>&leak;</Name></ZARNConfig>")
                             .c_str()));
  EXPECT_EQ(std::string(peer.asString().c_str()).find("top secret"), std::string::npos) << peer.asString();
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
