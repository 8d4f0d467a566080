#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_element_fixture.h"
#include "config_test_support.h"
#include "tests/toolkit/util/system/fake_host.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/config_tuning_matching.h"
#include "zarn/config/config_tuning_numa.h"
#include "zarn/config/config_tuning_queue.h"
#include "zarn/config/config_tuning_replication.h"
#include "zarn/config/config_tuning_sow.h"
#include "zarn/config/config_tuning_transaction_log.h"

namespace {

using namespace zarn::zarn_config;
using Strings = std::vector<std::string>;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr std::uint64_t kSecond = 1000000000;

// The tuning sections on a host with 8 virtual processors on 4 cores and 8 GiB available, unless a test
// describes another.
class TuningSectionsTest : public zarn_config_test::ElementTest {
 protected:
  void SetUp() override { useHost(8, 4, 8 * kGiB); }

  static void useHost(long processors, std::uint64_t cores, std::uint64_t availableBytes) {
    bex_test::fake_host host;
    host.onlineProcessors = processors;
    host.files["/proc/cpuinfo"] = "processor\t: 0\nphysical id\t: 0\nsiblings\t: " + std::to_string(processors) +
                                  "\ncpu cores\t: " + std::to_string(cores) + "\n";
    host.files["/proc/meminfo"] =
        "MemTotal: 16777216 kB\nMemAvailable: " + std::to_string(availableBytes / 1024) + " kB\n";
    bex::system::init(host);
  }

  // The warnings of one section built from `children`, which start on line 2.
  template <class Section>
  Strings warningsOf(const std::string& tag, const std::string& children) {
    build<Section>("<" + tag + ">\n" + children + "</" + tag + ">");
    EXPECT_EQ(takeErrors(), Strings{}) << children;
    return takeWarnings();
  }
};

std::string reset(const std::string& element, const std::string& limit, bool maximum) {
  return element + " on line 2 was reset to " + limit +
         (maximum ? " to meet the maximum threshold." : " to meet the minimum requirement.");
}

TEST_F(TuningSectionsTest, AbsentSectionsHoldTheirDefaultsWithoutMessages) {
  const tTuningMatching matching(nullptr);
  EXPECT_EQ(matching.ParallelFilterExecutionThreshold.value, UINT64_MAX);
  EXPECT_FALSE(matching.ParallelFilterExecutionThreadCount.valid);
  EXPECT_EQ(matching.ExpressionCompilationThreadStackSize.value, 10485760u);
  EXPECT_EQ(matching.PaginationMatchCountThreshold.value, 100000u);

  const tTuningSOW sow(nullptr);
  EXPECT_TRUE(sow.HashIndexing._value);
  EXPECT_FALSE(sow.LockElision._value);
  EXPECT_FALSE(sow.HugePages._value);
  EXPECT_EQ(sow.ParallelExecutionThreshold.value, 0u);
  EXPECT_TRUE(sow.ParallelExecutionThreshold.valid);
  EXPECT_EQ(sow.MaxHashIndexUpdateQueueCount.value, 1000000u);
  EXPECT_DOUBLE_EQ(sow.RemapMemoryThreshold.value, 0.8);

  const tTuningQueue queue(nullptr);
  EXPECT_FALSE(queue.FileBackedMetadata._value);
  EXPECT_EQ(queue.QueueDeliveryFlushInterval.value, 250000u);

  const tTuningTransactionLog log(nullptr);
  EXPECT_EQ(log.CursorMaxReadBatchCount.value, 128u);
  EXPECT_EQ(log.CursorMaxReadTime.value, 50000000u);
  EXPECT_EQ(log.JournalInflateThreadCount.value, 1u);
  EXPECT_EQ(log.JournalIndexCreateThreadCount.value, 1u);
  EXPECT_FALSE(log.Indexing.set);
  EXPECT_DOUBLE_EQ(log.JournalPageCacheMemoryPercent.value, 0.1);

  const tTuningReplication replication(nullptr);
  EXPECT_FALSE(replication.AckConflationInterval.valid);
  EXPECT_EQ(replication.ConfigErrorReconnectDelay.value, 30 * kSecond);
  EXPECT_EQ(replication.NoProgressTimeout.value, 30 * kSecond);
  EXPECT_FALSE(replication.ProcessingThreadCount.valid);
  EXPECT_FALSE(replication.MaxProtocolByteCount.valid);
  EXPECT_FALSE(replication.MinSyncDestinations.valid);
  EXPECT_EQ(replication.RoutingPathCrossGroupPenalty.value, 0u);

  const tTuningNUMA numa(nullptr);
  EXPECT_TRUE(numa.Enabled._value);
  EXPECT_FALSE(numa.ViewThreadCount.valid);
  EXPECT_FALSE(numa.PublishEngineThreadLayout.set);
  EXPECT_EQ(numa.QueueParallelRecoveryThreadCount.value, 7u);
  EXPECT_EQ(numa.QueueParallelRecoveryMemoryLimit.value, 2 * kGiB);
  EXPECT_EQ(numa.values["QueueParallelRecoveryMemoryLimit"].value, "2147483648");
  EXPECT_EQ(numa.values["QueueParallelRecoveryMemoryLimit"].line, 0);

  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(TuningSectionsTest, ValuesOutsideTheirLimitsAreResetWithAWarning) {
  EXPECT_EQ(warningsOf<tTuningMatching>("Matching",
                                        "<ParallelFilterExecutionThreadCount>0"
                                        "</ParallelFilterExecutionThreadCount>"),
            Strings{reset("Matching.ParallelFilterExecutionThreadCount", "1", false)});
  EXPECT_EQ(warningsOf<tTuningMatching>("Matching",
                                        "<ParallelFilterExecutionThreadCount>5"
                                        "</ParallelFilterExecutionThreadCount>"),
            Strings{reset("Matching.ParallelFilterExecutionThreadCount", "4", true)});
  EXPECT_EQ(warningsOf<tTuningMatching>("Matching",
                                        "<PaginationMatchCountThreshold>0"
                                        "</PaginationMatchCountThreshold>"),
            Strings{reset("Matching.PaginationMatchCountThreshold", "1", false)});
  EXPECT_EQ(warningsOf<tTuningSOW>("SOW", "<RemapMemoryThreshold>0%</RemapMemoryThreshold>"),
            Strings{reset("SOW.RemapMemoryThreshold", "1%", false)});
  EXPECT_EQ(warningsOf<tTuningQueue>("Queue", "<QueueDeliveryFlushInterval>0us</QueueDeliveryFlushInterval>"),
            Strings{reset("Queue.QueueDeliveryFlushInterval", "1us", false)});
  EXPECT_EQ(warningsOf<tTuningQueue>("Queue", "<QueueDeliveryFlushInterval>20ms</QueueDeliveryFlushInterval>"),
            Strings{reset("Queue.QueueDeliveryFlushInterval", "10ms", true)});
  EXPECT_EQ(warningsOf<tTuningTransactionLog>("TransactionLog",
                                              "<CursorMaxReadBatchCount>500</CursorMaxReadBatchCount>"
                                              "<CursorMaxReadTime>0ms</CursorMaxReadTime>"
                                              "<JournalInflateThreadCount>0</JournalInflateThreadCount>"
                                              "<JournalIndexCreateThreadCount>9</JournalIndexCreateThreadCount>"
                                              "<JournalPageCacheMemoryPercent>200%</JournalPageCacheMemoryPercent>"),
            (Strings{reset("TransactionLog.CursorMaxReadBatchCount", "128", true),
                     reset("TransactionLog.CursorMaxReadTime", "1ms", false),
                     reset("TransactionLog.JournalInflateThreadCount", "1", false),
                     reset("TransactionLog.JournalIndexCreateThreadCount", "4", true),
                     reset("TransactionLog.JournalPageCacheMemoryPercent", "100%", true)}));
  EXPECT_EQ(warningsOf<tTuningReplication>("Replication",
                                           "<AckConflationInterval>2s</AckConflationInterval>"
                                           "<ConfigErrorReconnectDelay>5s</ConfigErrorReconnectDelay>"
                                           "<NoProgressTimeout>10s</NoProgressTimeout>"
                                           "<MaxProtocolByteCount>1KB</MaxProtocolByteCount>"
                                           "<RoutingPathCrossGroupPenalty>17</RoutingPathCrossGroupPenalty>"),
            (Strings{reset("Replication.AckConflationInterval", "1s", true),
                     reset("Replication.NoProgressTimeout", "30s", false),
                     reset("Replication.MaxProtocolByteCount", "4KB", false),
                     reset("Replication.RoutingPathCrossGroupPenalty", "16", true)}));
  EXPECT_EQ(warningsOf<tTuningReplication>("Replication",
                                           "<ConfigErrorReconnectDelay>61s</ConfigErrorReconnectDelay>"
                                           "<NoProgressTimeout>2h</NoProgressTimeout>"
                                           "<MaxProtocolByteCount>3GB</MaxProtocolByteCount>"),
            (Strings{reset("Replication.ConfigErrorReconnectDelay", "60s", true),
                     reset("Replication.NoProgressTimeout", "3600s", true),
                     reset("Replication.MaxProtocolByteCount", "2GB", true)}));
  EXPECT_EQ(warningsOf<tTuningNUMA>("NUMA",
                                    "<QueueParallelRecoveryThreadCount>12</QueueParallelRecoveryThreadCount>"
                                    "<QueueParallelRecoveryMemoryLimit>16GB</QueueParallelRecoveryMemoryLimit>"),
            (Strings{reset("NUMA.QueueParallelRecoveryThreadCount", "7", true),
                     reset("NUMA.QueueParallelRecoveryMemoryLimit", "8GB", true)}));
  EXPECT_EQ(warningsOf<tTuningNUMA>("NUMA", "<QueueParallelRecoveryThreadCount>1</QueueParallelRecoveryThreadCount>"),
            Strings{reset("NUMA.QueueParallelRecoveryThreadCount", "2", false)});
}

TEST_F(TuningSectionsTest, ValuesWithinTheirLimitsAreKept) {
  const tTuningReplication replication = build<tTuningReplication>(
      "<Replication><AckConflationInterval>1ms</AckConflationInterval><ProcessingThreadCount>3"
      "</ProcessingThreadCount><MaxProtocolByteCount>1MB</MaxProtocolByteCount><MinSyncDestinations>2"
      "</MinSyncDestinations></Replication>");
  EXPECT_EQ(replication.AckConflationInterval.value, 1000000u);
  EXPECT_EQ(replication.ProcessingThreadCount.value, 3u);
  EXPECT_EQ(replication.MaxProtocolByteCount.value, 1048576u);
  EXPECT_EQ(replication.MinSyncDestinations.value, 2u);

  const tTuningNUMA numa = build<tTuningNUMA>(
      "<NUMA><Enabled>false</Enabled><ViewThreadCount>3</ViewThreadCount><SendEngineThreadLayout>0-3"
      "</SendEngineThreadLayout><QueueParallelRecoveryMemoryLimit>1GB</QueueParallelRecoveryMemoryLimit></NUMA>");
  EXPECT_FALSE(numa.Enabled._value);
  EXPECT_EQ(numa.ViewThreadCount.value, 3u);
  EXPECT_EQ(numa.SendEngineThreadLayout.value, "0-3");
  EXPECT_EQ(numa.QueueParallelRecoveryMemoryLimit.value, kGiB);

  const tTuningTransactionLog log = build<tTuningTransactionLog>(
      "<TransactionLog><CursorMaxReadBatchCount>0</CursorMaxReadBatchCount><Indexing>Topic</Indexing>"
      "<JournalPageCacheMemoryPercent>.01%</JournalPageCacheMemoryPercent></TransactionLog>");
  EXPECT_EQ(log.CursorMaxReadBatchCount.value, 0u);
  EXPECT_EQ(log.Indexing.value, "Topic");
  EXPECT_DOUBLE_EQ(log.JournalPageCacheMemoryPercent.value, 0.0001);
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(TuningSectionsTest, QueueRecoveryThreadsFollowTheProcessorsButNeverFallBelowTwo) {
  const struct {
    long processors;
    std::uint64_t threads;
  } hosts[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {16, 15}};
  for (const auto& host : hosts) {
    useHost(host.processors, 1, kGiB);
    const tTuningNUMA numa(nullptr);
    EXPECT_EQ(numa.QueueParallelRecoveryThreadCount.value, host.threads) << host.processors;
  }
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(TuningSectionsTest, TheRecoveryMemoryLimitsFollowTheAvailableMemoryAlsoWhenItIsUnknown) {
  useHost(8, 4, 3 * kGiB + 1024);
  const tTuningNUMA numa(nullptr);
  EXPECT_EQ(numa.values["QueueParallelRecoveryMemoryLimit"].value, "805306624");
  EXPECT_EQ(numa.QueueParallelRecoveryMemoryLimit.value, 805306624u);

  useHost(8, 4, 0);
  const tTuningNUMA unknownMemory(nullptr);
  EXPECT_EQ(unknownMemory.values["QueueParallelRecoveryMemoryLimit"].value, "0.0");
  EXPECT_EQ(unknownMemory.QueueParallelRecoveryMemoryLimit.value, 0u);
  EXPECT_TRUE(unknownMemory.QueueParallelRecoveryMemoryLimit.valid);
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{});

  build<tTuningNUMA>("<NUMA>\n<QueueParallelRecoveryMemoryLimit>1KB</QueueParallelRecoveryMemoryLimit></NUMA>");
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{reset("NUMA.QueueParallelRecoveryMemoryLimit", "0", true)});
}

TEST_F(TuningSectionsTest, NoLimitActsWithValidationDisabled) {
  const zarn_config_test::scoped_validation_disabled disabled;
  const tTuningSOW sow = build<tTuningSOW>("<SOW><RemapMemoryThreshold>0%</RemapMemoryThreshold></SOW>");
  EXPECT_DOUBLE_EQ(sow.RemapMemoryThreshold.value, 0.0);
  const tTuningReplication replication =
      build<tTuningReplication>("<Replication><MaxProtocolByteCount>1KB</MaxProtocolByteCount></Replication>");
  EXPECT_EQ(replication.MaxProtocolByteCount.value, 1024u);
  const tTuningMatching matching = build<tTuningMatching>(
      "<Matching><ParallelFilterExecutionThreadCount>64</ParallelFilterExecutionThreadCount></Matching>");
  EXPECT_EQ(matching.ParallelFilterExecutionThreadCount.value, 64u);
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(TuningSectionsTest, AnUnreadableTextIsReportedAndTheDefaultTakesItsPlace) {
  const tTuningQueue queue = build<tTuningQueue>(
      "<Queue><QueueDeliveryFlushInterval>5x</QueueDeliveryFlushInterval>"
      "<FileBackedMetadata>maybe</FileBackedMetadata></Queue>");
  EXPECT_EQ(queue.QueueDeliveryFlushInterval.value, 250000u);
  EXPECT_FALSE(queue.FileBackedMetadata._value);
  const Strings errors = takeErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front().rfind("FileBackedMetadata [line 1] needs to specify a valid boolean value.", 0), 0u);
  EXPECT_EQ(errors.back().rfind("QueueDeliveryFlushInterval [line 1] needs to specify time units.", 0), 0u);
}

}  // namespace
