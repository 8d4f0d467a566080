#include <gtest/gtest.h>

#include <string>

#include "config_test_support.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/zarn_config.h"
#include "zarn/engine/zarn_version.h"

namespace {

using zarn::zarn_string;
namespace zarn_config = zarn::zarn_config;
using zarn_config_test::GlobalConfigTest;

using ConfigReadingTest = GlobalConfigTest;

TEST_F(ConfigReadingTest, ReferencesExpandToEnvironmentValuesAndOnlyBracedNamesAreReferences) {
  env.set("CFG_TEST_OUTER", "${CFG_TEST_INNER}");
  env.set("CFG_TEST_INNER", "inner");
  env.unset("CFG_TEST_UNSET");
  const std::string err = startWith(
      "<ZARNConfig>\n"
      "  <Name>${ZARN_CONFIG_DIRECTORY}/x</Name>\n"
      "  <Nested>${CFG_TEST_OUTER}</Nested>\n"
      "  <Plain>$HOME {HOME} ${ CFG_TEST_UNSET }</Plain>\n"
      "  <!-- ${CFG_TEST_UNSET} -->\n"
      "  <Twice>${CFG_TEST_UNSET}${CFG_TEST_UNSET}</Twice>\n"
      "</ZARNConfig>\n");
  EXPECT_EQ(value("/ZARNConfig/Name"), files.root() + "/x");
  EXPECT_EQ(value("/ZARNConfig/Nested"), "inner");
  EXPECT_EQ(value("/ZARNConfig/Plain"), "$HOME {HOME}");
  EXPECT_EQ(err,
            "Error: An empty environment variable ' CFG_TEST_UNSET ' was used in the config.\n"
            "An empty environment variable 'CFG_TEST_UNSET' was used in the config.\n\n");
  EXPECT_EQ(zarn_config::errorCount(), 1u);
  // Each name is logged once, with the length of its value in place of the value.
  const auto expansions = log.texts(bex::errors::E000036);
  ASSERT_EQ(expansions.size(), 5u);
  EXPECT_EQ(expansions[1],
            "The environment variable 'CFG_TEST_OUTER' was expanded into the configuration file with value "
            "'<17 characters>'\n");
  EXPECT_EQ(expansions[2],
            "The environment variable 'CFG_TEST_INNER' was expanded into the configuration file with value "
            "'<5 characters>'\n");
  EXPECT_EQ(log.count(bex::errors::E000035), 1u);
}

TEST_F(ConfigReadingTest, ReservedVariablesAlreadySetAreOverriddenWithAWarning) {
  env.set("ZARN_VERSION", "0.0.1");
  const std::string err = startWith("<ZARNConfig><Version>${ZARN_VERSION}</Version></ZARNConfig>");
  EXPECT_EQ(err, "Warning: The environment variable 'ZARN_VERSION' is reserved by ZARN and has been overridden.\n\n");
  EXPECT_STREQ(std::getenv("ZARN_VERSION"), zarn::zarn_get_version());
  EXPECT_EQ(value("/ZARNConfig/Version"), zarn::zarn_get_version());
  EXPECT_EQ(std::getenv("ZARN_CONFIG_PATH"), files.root() + "/config.xml");
  EXPECT_EQ(zarn_config::warningCount(), 1u);
}

TEST_F(ConfigReadingTest, MultiLineValuesKeepLineLocationsInStep) {
  env.set("CFG_TEST_LINES", "a\nb\nc");
  startWith(
      "<?xml version=\"1.0\"?>\n<ZARNConfig>\n<A/>\n<B/>\n<C/>\n<D/>\n<E>${CFG_TEST_LINES}</E>\n<F/>\n"
      "</ZARNConfig>\n");
  EXPECT_EQ(zarn_config::getConfigLocation(6), "config.xml line 6");
  for (int line = 7; line <= 9; ++line) {
    EXPECT_EQ(zarn_config::getConfigLocation(line), "environment variable expansion at config.xml line 7");
  }
  EXPECT_EQ(zarn_config::getConfigLocation(10), "config.xml line 8");
  EXPECT_EQ(zarn_config::getConfigLocation(0), "this configuration");
  EXPECT_EQ(zarn_config::getConfigLocation(99), "");
}

TEST_F(ConfigReadingTest, AOneLineTextHasNoLineLocations) {
  startWith("<ZARNConfig><Name>n</Name></ZARNConfig>");
  EXPECT_EQ(zarn_config::getConfigLocation(1), "line 1");
}

TEST_F(ConfigReadingTest, AVariableThatRefersToItselfIsReportedAndExpansionEnds) {
  env.set("CFG_TEST_SELF", "x${CFG_TEST_SELF}");
  env.set("CFG_TEST_PING", "${CFG_TEST_PONG}");
  env.set("CFG_TEST_PONG", "y${CFG_TEST_PING}");
  const std::string err = startWith(
      "<ZARNConfig>\n<A>${CFG_TEST_SELF}</A>\n<B>${CFG_TEST_PING}</B>\n<C>${CFG_TEST_PONG}</C>\n</ZARNConfig>\n");
  EXPECT_EQ(err,
            "Error: The environment variable 'CFG_TEST_SELF' refers to itself on config.xml line 2.\n"
            "Error: The environment variable 'CFG_TEST_PING' refers to itself on config.xml line 3.\n"
            "Error: The environment variable 'CFG_TEST_PONG' refers to itself on config.xml line 4.\n");
  EXPECT_EQ(value("/ZARNConfig/A"), "x");
  EXPECT_EQ(value("/ZARNConfig/B"), "y");
  EXPECT_EQ(value("/ZARNConfig/C"), "y");
}

TEST_F(ConfigReadingTest, FileProblemsAreReportedAndReadingStops) {
  const std::string missing = files.root() + "/missing.xml";
  ::testing::internal::CaptureStderr();
  zarn_config::start(missing.c_str(), false);
  zarn_config::start(files.root().c_str(), false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: The configuration file '" + missing + "' could not be opened (No such file or directory).\n" +
                "Error: The configuration file '" + files.root() + "' does not appear to be a valid file.\n");
  EXPECT_EQ(zarn_config::errorCount(), 2u);
  EXPECT_EQ(zarn_config::asString(), "");
}

TEST_F(ConfigReadingTest, ARootWithAttributesIsReadLikeABareOne) {
  startWith("<ZARNConfig xmlns=\"http://example.invalid/zarn\" version=\"1\"><Name>n</Name></ZARNConfig>\n");
  EXPECT_EQ(value("/ZARNConfig/Name"), "n");
  EXPECT_EQ(std::string(zarn_config::asTrimmedString().c_str()).rfind("<ZARNConfig xmlns=", 0), 0u);
  EXPECT_EQ(zarn_config::errorCount(), 0u);
}

TEST_F(ConfigReadingTest, PathQueriesAnswerTheFirstNodeTrimmed) {
  startWith("<ZARNConfig><Name> n </Name><Empty/><Item>1</Item><Item>2</Item></ZARNConfig>");
  zarn_string out("before");
  EXPECT_TRUE(zarn_config::getConfigValue("/ZARNConfig/Empty", out));
  EXPECT_EQ(out, "before");
  EXPECT_FALSE(zarn_config::getConfigValue("/ZARNConfig/Absent", out));
  EXPECT_FALSE(zarn_config::getConfigValue("/ZARNConfig/[", out));
  EXPECT_EQ(value("/ZARNConfig/Item"), "1");
  EXPECT_EQ(value("/ZARNConfig/Name"), "n");
  EXPECT_EQ(zarn_config::asTrimmedString(),
            "<ZARNConfig><Name> n </Name><Empty/><Item>1</Item><Item>2</Item></ZARNConfig>\n");
}

TEST_F(ConfigReadingTest, DeprecatedSizingIsReportedOnceWithASuggestionPerElement) {
  auto* config = zarn::_zarn_config_detail::globalImpl();
  config->recordLegacyTopicSizing({"orders", 4194304, "<RecordSize>, <InitialSize>"});
  config->recordLegacyTopicSizing({"fills", 0, "<IncrementSize>"});
  config->recordLegacyViewSizing({"totals", 2000000000, "<RecordSize>"});
  config->recordLegacyViewSizing({"empty", 0, "<InitialSize>"});
  const std::string err = startWith("<ZARNConfig/>");
  EXPECT_EQ(err,
            "Warning: RecordSize, IncrementSize, and InitialSize have been deprecated and replaced with SlabSize.\n\n"
            "Suggestion: For SOW topic 'orders' replace <RecordSize>, <InitialSize> elements with "
            "<SlabSize>4MB</SlabSize>\n\n"
            "Suggestion: For SOW topic 'fills' remove the <IncrementSize> elements\n\n"
            "Suggestion: For View topic 'totals' replace <RecordSize> elements with <SlabSize>1GB</SlabSize>\n\n"
            "Suggestion: For View topic 'empty' remove <InitialSize>\n\n");
  EXPECT_EQ(zarn_config::warningCount(), 5u);
}

using ConfigReadingDeathTest = GlobalConfigTest;

TEST_F(ConfigReadingDeathTest, TheFirstErrorEndsAValidatingStart) {
  const std::string missing = files.root() + "/missing.xml";
  EXPECT_EXIT(
      zarn_config::start(missing.c_str(), true), ::testing::ExitedWithCode(1),
      "^Error: The configuration file '.*/missing.xml' could not be opened \\(No such file or directory\\)\\.\n$");
}

TEST_F(ConfigReadingDeathTest, AnUnreadableTextEndsStartInEveryMode) {
  const std::string path = files.write("config.xml", "<ZARNConfig>\n<Name>\n${CFG\n</ZARNConfig>\n");
  EXPECT_EXIT(zarn_config::start(path.c_str(), false), ::testing::ExitedWithCode(1),
              "Error: Improper termination of environment variable expansion on config.xml line 3\\.\n"
              "Error: configuration parsing error on config.xml line 3: Premature end of data");
}

TEST_F(ConfigReadingDeathTest, AnEmptyFileIsNotAConfiguration) {
  const std::string path = files.write("config.xml", "");
  EXPECT_EXIT(zarn_config::start(path.c_str(), false), ::testing::ExitedWithCode(1),
              "Error: configuration file does not appear to be for ZARN\\.\n");
}

}  // namespace
