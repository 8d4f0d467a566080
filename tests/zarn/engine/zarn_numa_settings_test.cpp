#include <gtest/gtest.h>

#include "../config/config_test_support.h"
#include "zarn/engine/zarn_numa_host.h"

namespace {

using zarn::_zarn_numa_detail::configuredNumaSettings;
using NumaSettingsTest = zarn_config_test::GlobalConfigTest;

TEST_F(NumaSettingsTest, ReadsTheTuningElementsAndCountsViewsAndDerivedTopics) {
  startWith(
      "<ZARNConfig><Tuning><NUMA><Enabled>false</Enabled><PublishEngineThreadLayout>0-3</PublishEngineThreadLayout>"
      "<ViewThreadCount>0</ViewThreadCount><AggregationThreadCount>6</AggregationThreadCount></NUMA>"
      "<Matching><ParallelFilterExecutionThreadCount>3</ParallelFilterExecutionThreadCount></Matching></Tuning>"
      "<SOW><View><Concurrency>4</Concurrency></View><View/><ConflatedTopic/><ConflatedTopic/><UnionTopic/></SOW>"
      "</ZARNConfig>");
  const auto settings = configuredNumaSettings();
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.publishEngineThreadLayout, zarn::zarn_string("0-3"));
  EXPECT_FALSE(settings.messageProcessorThreadLayout.has_value());
  EXPECT_EQ(settings.viewThreadCount, 0u);
  EXPECT_EQ(settings.aggregationThreadCount, 6u);
  EXPECT_EQ(settings.parallelFilterExecutionThreadCount, 3u);
  EXPECT_FALSE(settings.journalInflateThreadCount.has_value());
  EXPECT_EQ(settings.viewConcurrencySum, 5u);
  EXPECT_EQ(settings.conflatedTopicCount, 2u);
  EXPECT_EQ(settings.unionTopicCount, 1u);
}

TEST(NumaSettingsWithoutConfigurationTest, AreTheDefaults) {
  const auto settings = configuredNumaSettings();
  EXPECT_TRUE(settings.enabled);
  EXPECT_FALSE(settings.viewThreadCount.has_value());
  EXPECT_EQ(settings.viewConcurrencySum, 0u);
}

}  // namespace
