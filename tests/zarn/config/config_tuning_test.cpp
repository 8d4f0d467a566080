#include "zarn/config/config_tuning.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config_element_fixture.h"
#include "config_test_support.h"
#include "tests/toolkit/util/system/fake_host.h"
#include "toolkit/util/system/system.h"

namespace {

using namespace zarn::zarn_config;
using Strings = std::vector<std::string>;

constexpr std::uint64_t kMiB = 1024ull * 1024;

// The Tuning section on a host with 8 processors and 8 GiB available.
class TuningTest : public zarn_config_test::ElementTest {
 protected:
  void SetUp() override {
    bex_test::fake_host host;
    host.onlineProcessors = 8;
    host.files["/proc/meminfo"] = "MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n";
    bex::system::init(host);
  }

  tTuning tuning(const std::string& sections) { return build<tTuning>("<Tuning>\n" + sections + "</Tuning>"); }
};

TEST_F(TuningTest, WithoutATuningElementEverySectionHoldsItsDefaults) {
  const tTuning tuning(nullptr);
  EXPECT_FALSE(tuning.present);
  EXPECT_EQ(tuning.System.DefaultThreadStackSize.value, 128 * 1024u);
  EXPECT_FALSE(tuning.System.HugePages._value);
  EXPECT_FALSE(tuning.Cache.Directory.set);
  EXPECT_EQ(tuning.Transport.MaxOverflowByteCount.value, 0u);
  EXPECT_TRUE(tuning.Transport.MaxOverflowByteCount.valid);
  EXPECT_EQ(tuning.MessageCache.MinReclaimInterval.value, 100000000u);
  EXPECT_EQ(tuning.MessageCache.MaxReclaimProcessingTime.value, 100000u);
  EXPECT_EQ(tuning.MessageCache.MaxActiveByteCount.value, 128 * kMiB);
  EXPECT_TRUE(tuning.Flags.BookmarkSubscribeOOFOptionValidation._value);
  EXPECT_TRUE(tuning.Flags.BookmarkBufferCache._value);
  EXPECT_FALSE(tuning.Admin.Statistics.Indexing.Enabled._value);
  EXPECT_TRUE(tuning.Admin.Statistics.Indexing.Enabled._isValid);
  EXPECT_EQ(tuning.Matching.PaginationMatchCountThreshold.value, 100000u);
  EXPECT_TRUE(tuning.SOW.HashIndexing._value);
  EXPECT_EQ(tuning.Queue.QueueDeliveryFlushInterval.value, 250000u);
  EXPECT_EQ(tuning.NUMA.QueueParallelRecoveryThreadCount.value, 7u);
  EXPECT_EQ(tuning.Replication.NoProgressTimeout.value, 30000000000u);
  EXPECT_EQ(tuning.TransactionLog.CursorMaxReadBatchCount.value, 128u);
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(TuningTest, ReadsEverySectionAndWarnsInTheOrderTheSectionsAreBuilt) {
  const tTuning t = tuning(
      "<MessageCache><MaxActiveByteCount>2GB</MaxActiveByteCount><MinReclaimInterval>10s</MinReclaimInterval>"
      "<MaxReclaimProcessingTime>0us</MaxReclaimProcessingTime></MessageCache>\n"
      "<System><DefaultThreadStackSize>64KB</DefaultThreadStackSize><HugePages>enabled</HugePages></System>\n"
      "<Queue><QueueDeliveryFlushInterval>0us</QueueDeliveryFlushInterval></Queue>\n"
      "<Transport><MaxOverflowByteCount>10MB</MaxOverflowByteCount></Transport>\n"
      "<Flags><BookmarkBufferCache>disabled</BookmarkBufferCache></Flags>\n"
      "<Admin><Statistics><Indexing><Enabled>true</Enabled></Indexing></Statistics></Admin>\n");
  EXPECT_EQ(takeWarnings(),
            (Strings{"Queue.QueueDeliveryFlushInterval on line 4 was reset to 1us to meet the minimum requirement.",
                     "System.DefaultThreadStackSize on line 3 was reset to 128KB to meet the minimum requirement.",
                     "MessageCache.MinReclaimInterval on line 2 was reset to 5s to meet the maximum threshold.",
                     "MessageCache.MaxActiveByteCount on line 2 was reset to 1GB to meet the maximum threshold."}));
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(t.MessageCache.MaxActiveByteCount.value, 1024 * kMiB);
  EXPECT_EQ(t.MessageCache.MinReclaimInterval.value, 5000000000u);
  EXPECT_EQ(t.MessageCache.MaxReclaimProcessingTime.value, 0u);
  EXPECT_EQ(t.System.DefaultThreadStackSize.value, 128 * 1024u);
  EXPECT_TRUE(t.System.HugePages._value);
  EXPECT_EQ(t.Transport.MaxOverflowByteCount.value, 10 * kMiB);
  EXPECT_FALSE(t.Flags.BookmarkBufferCache._value);
  EXPECT_TRUE(t.Flags.BookmarkSubscribeOOFOptionValidation._value);
  EXPECT_TRUE(t.Admin.Statistics.Indexing.Enabled._value);
  EXPECT_EQ(t.MessageCache.values["MaxActiveByteCount"].value, "2GB");
  EXPECT_EQ(t.MessageCache.values.entries().count("MaxActiveByteCount"), 2u);
}

TEST_F(TuningTest, NoLimitActsWithValidationDisabled) {
  const zarn_config_test::scoped_validation_disabled disabled;
  const tTuning t = tuning("<MessageCache><MaxActiveByteCount>2GB</MaxActiveByteCount></MessageCache>");
  EXPECT_EQ(t.MessageCache.MaxActiveByteCount.value, 2048 * kMiB);
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(TuningTest, ARepeatedSectionWarnsTwiceAndTheFirstIsUsed) {
  const tTuning t = tuning(
      "<Flags><BookmarkBufferCache>disabled</BookmarkBufferCache></Flags>\n"
      "<Flags><BookmarkBufferCache>enabled</BookmarkBufferCache></Flags>\n");
  EXPECT_FALSE(t.Flags.BookmarkBufferCache._value);
  EXPECT_EQ(takeWarnings(), (Strings{"Flags appears multiple times unexpectedly [line 3].",
                                     "found multiple configuration values for ./Flags"}));
}

TEST_F(TuningTest, TheCacheDirectoryIsMadeAbsoluteExpandedAndCreated) {
  const zarn_config_test::config_directory files;
  const tTuning t = tuning("<Cache><Directory>" + files.root() + "/queues/%Y/</Directory></Cache>");
  const std::time_t now = std::time(nullptr);
  char year[8];
  std::strftime(year, sizeof(year), "%Y", std::localtime(&now));
  const std::filesystem::path expected = std::filesystem::canonical(files.root()) / "queues" / year;
  EXPECT_EQ(std::string(t.Cache.Directory.value.c_str()), expected.string());
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(takeErrors(), Strings{});
}

TEST_F(TuningTest, ACacheDirectoryThatCannotBeCreatedIsAnError) {
  const zarn_config_test::config_directory files;
  const std::string blocker = files.write("file", "x");
  tuning("<Cache><Directory>" + blocker + "/queues</Directory></Cache>");
  EXPECT_EQ(takeErrors(),
            Strings{"Cache.Directory on line 2 contains a path that cannot be created (Not a directory)"});
}

}  // namespace
