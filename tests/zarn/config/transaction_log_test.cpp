#include "zarn/config/transaction_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "fake_config_services.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/journal_write_test.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::config_directory;
using zarn_config_test::fake_config_services;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using messages = std::vector<zarn_string>;

// A device for the write test: writes of a whole multiple of `sectorBytes` take, others fail with
// `writeError`; the first `interruptions` writes are interrupted.
struct fake_device {
  int openError = 0;
  std::size_t sectorBytes = 4096;
  int writeError = EINVAL;
  int interruptions = 0;
  std::vector<int> openFlags;
  std::vector<std::string> unlinked;
};

fake_device deviceWith(std::size_t sectorBytes, int writeError = EINVAL, int interruptions = 0) {
  fake_device device;
  device.sectorBytes = sectorBytes;
  device.writeError = writeError;
  device.interruptions = interruptions;
  return device;
}

fake_device refusingToOpen(int error) {
  fake_device device;
  device.openError = error;
  return device;
}

fake_device* g_device = nullptr;

const journal_write_calls kDeviceCalls{
    [](const char*, int flags, mode_t) {
      g_device->openFlags.push_back(flags);
      if (g_device->openError != 0) {
        errno = g_device->openError;
        return -1;
      }
      return ::open("/dev/null", O_WRONLY);
    },
    [](int, const void*, std::size_t count, off_t) -> ssize_t {
      if (g_device->interruptions > 0) {
        --g_device->interruptions;
        errno = EINTR;
        return -1;
      }
      if (count % g_device->sectorBytes == 0) return static_cast<ssize_t>(count);
      errno = g_device->writeError;
      return -1;
    },
    ::close,
    [](const char* path) {
      g_device->unlinked.emplace_back(path);
      return 0;
    },
};

// A TransactionLog built with a manager that knows a few message types, inside an error sink, against a
// fake device and services whose answers the test chooses.
class TransactionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    zarn::zarn_config_data::global().validMessageTypes = {"fix", "json"};
    g_device = &device;
  }
  void TearDown() override {
    g_device = nullptr;
    terminate();
  }

  tTransactionLog log(const std::string& children) {
    _document = std::make_unique<test_document>("<TransactionLog>\n" + children + "\n</TransactionLog>");
    return tTransactionLog(_document->root());
  }
  std::string journal() const { return "<JournalDirectory>" + files.root() + "/journal</JournalDirectory>\n"; }
  std::string temporaryFile() const {
    return files.root() + "/journal/.zarn_startup_validation." + std::to_string(::getpid()) + ".tmp";
  }

  fake_device device;
  scoped_journal_write_calls calls{kDeviceCalls};
  fake_config_services fake;
  scoped_config_services services{fake};
  config_directory files;
  config_error_sink sink;

 private:
  std::unique_ptr<test_document> _document;
};

TEST_F(TransactionLogTest, WithoutAnElementOnlyTheJournalCacheLimitIsDefaulted) {
  const tTransactionLog absent(nullptr);
  EXPECT_FALSE(absent.present);
  EXPECT_EQ(absent.CompressedJournalCacheMemoryLimit.value, (16ull << 30) / 10);
  EXPECT_FALSE(absent.FlushInterval.valid);
  EXPECT_FALSE(absent.JournalSize.valid);
  EXPECT_TRUE(absent.topics.empty());
  EXPECT_TRUE(device.openFlags.empty());
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

TEST_F(TransactionLogTest, AJournalTakesItsDefaultsAndItsDirectoryIsCreatedAndTested) {
  const tTransactionLog t = log(journal());
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_EQ(t.JournalDirectory.value, files.root() + "/journal");
  EXPECT_TRUE(std::filesystem::is_directory(files.root() + "/journal"));
  EXPECT_EQ(t.PreallocatedJournalFiles.value, 2u);
  EXPECT_EQ(t.JournalSize.value, 1ull << 30);
  EXPECT_EQ(t.MetadataIndexing.value, "persistent");
  EXPECT_EQ(t.FlushInterval.value, 100000000u);
  EXPECT_EQ(t.MaxFlushRequestTimeout.value, 3000000u);
  EXPECT_TRUE(t.ODirect._value);
  EXPECT_TRUE(t.TxCheckpointEnabled._value);
  EXPECT_EQ(t.InactiveClientAckExpiration.value, 213503ull * 24 * 3600 * 1000000000ull);
  ASSERT_EQ(device.openFlags.size(), 1u);
  EXPECT_EQ(device.openFlags[0], O_RDWR | O_CREAT | O_SYNC | O_NOATIME | O_DIRECT);
  EXPECT_EQ(device.unlinked, std::vector<std::string>{temporaryFile()});
  EXPECT_TRUE(fake.nameInUsePreferences.empty());
}

struct message_case {
  std::string children;
  messages errors;
  messages warnings;
};

TEST_F(TransactionLogTest, ChecksReportInTheirOrder) {
  const std::vector<message_case> cases = {
      {"<FlushInterval>1s</FlushInterval>\n<MaxFlushRequestTimeout>500us</MaxFlushRequestTimeout>\n"
       "<JournalSize>1MB</JournalSize>",
       {},
       {"TransactionLog.JournalSize on line 5 was reset to 10MB to meet the minimum requirement.",
        "TransactionLog.FlushInterval on line 3 was reset to 100ms to meet the maximum threshold.",
        "TransactionLog.MaxFlushRequestTimeout on line 4 was reset to 1ms to meet the minimum requirement."}},
      // A tenth of 16GB, times ten, is just under 16GB, so the maximum is quoted in whole gigabytes below it.
      {"<BatchSize>10</BatchSize>\n<CompressedJournalCacheMemoryLimit>20GB</CompressedJournalCacheMemoryLimit>",
       {},
       {"TransactionLog.CompressedJournalCacheMemoryLimit on line 4 was reset to 15GB to meet the maximum threshold.",
        "TransactionLog.BatchSize on line 3 has been deprecated. Ignoring."}},
      {"<Topic><Name>/orders</Name><MessageType>fix</MessageType></Topic>\n"
       "<Topic><Name>orders</Name><MessageType>fix</MessageType></Topic>\n"
       "<Topic><Name>orders</Name><MessageType>json</MessageType></Topic>"
       "<Topic><Name>orders</Name><MessageType>json</MessageType></Topic>",
       {"Topic must have a distinct Topic and MessageType, however duplicates were found on line 3 and line 4.",
        "Topic must have a distinct Topic and MessageType, however duplicates were found on line 4 and line 3."},
       {}},
      {"<Topic><Name>/ZARN/SOWStats</Name><MessageType>json</MessageType></Topic>\n"
       "<Topic><Name>t</Name><MessageType>xml</MessageType><Indexing>yes</Indexing></Topic>\n<Topic></Topic>",
       {"Topic 't' of type 'xml' on line 4 is attempting to use selective tx topic indexing which is not "
        "currently supported.",
        "Topic.MessageType on line 4 must be one of the following:\n  - fix\n  - json\n",
        "Topic on line 5 needs to specify a Name.", "Topic on line 5 needs to specify a MessageType.",
        "Topic.MessageType on line 5 must be one of the following:\n  - fix\n  - json\n"},
       {"Topic '/ZARN/SOWStats' of type 'json' on line 3 is an internal ZARN topic and will not be recorded in the "
        "transaction log."}},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.children);
    sink.errors.clear();
    sink.warnings.clear();
    log(journal() + c.children);
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_EQ(sink.warnings, c.warnings);
  }
}

TEST_F(TransactionLogTest, DirectoriesAreRequiredAndTheArchiveMustDiffer) {
  log("<O_DIRECT>false</O_DIRECT>");
  EXPECT_EQ(sink.errors, messages{"TransactionLog on line 1 needs to specify a JournalDirectory."});
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_TRUE(device.openFlags.empty());
  sink.errors.clear();
  const tTransactionLog same =
      log(journal() + "<JournalArchiveDirectory>" + files.root() + "/journal/</JournalArchiveDirectory>");
  EXPECT_EQ(sink.warnings,
            messages{"JournalDirectory '" + same.JournalDirectory.value + "' and JournalArchiveDirectory '" +
                     same.JournalDirectory.value + "' on line 1 are the same location."});
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(TransactionLogTest, AnOlderMinimumJournalSizeStandsInForJournalSize) {
  const tTransactionLog t = log(journal() + "<MinJournalSize>512MB</MinJournalSize>");
  EXPECT_EQ(t.JournalSize.value, 512ull << 20);
  EXPECT_EQ(t.JournalSize.line, 3);
  EXPECT_EQ(t.values["JournalSize"].value, "512MB");
  EXPECT_EQ(t.values["JournalSize"].line, 3);
}

TEST_F(TransactionLogTest, OnlyThePreviousNameInUsePreferenceIsPassedOn) {
  log(journal() + "<NameInUsePreference>previous</NameInUsePreference>");
  log(journal() + "<NameInUsePreference>Previous</NameInUsePreference>");
  EXPECT_EQ(fake.nameInUsePreferences, std::vector<std::string>{"previous"});
}

struct device_case {
  const char* what;
  fake_device device;
  messages errors;
};

TEST_F(TransactionLogTest, TheWriteTestNamesWhatTheDeviceRefused) {
  const std::string prefix = "TransactionLog.JournalDirectory on line 2";
  const std::vector<device_case> cases = {
      {"4096-byte sectors", deviceWith(4096), {}},
      {"interrupted writes", deviceWith(512, EINVAL, 3), {}},
      {"16384-byte sectors",
       deviceWith(16384),
       {prefix + " does not support 512-byte write granularity (check device sector size, it supports 16384.)"}},
      {"a full device", deviceWith(1 << 20, ENOSPC), {prefix + " does not have space available."}},
      {"a refusing device", deviceWith(1 << 20, EPERM), {prefix + " does not have correct permissions."}},
      {"no size takes",
       deviceWith(1 << 20),
       {prefix + " does not have space available, correct permissions, or alignment."}},
      {"no direct I/O",
       refusingToOpen(EINVAL),
       {prefix + " does not appear to be a valid directory path (O_DIRECT may not be supported)."}},
      {"no access",
       refusingToOpen(EACCES),
       {prefix + " does not appear to be a valid directory path (Permission denied)."}},
  };
  for (const device_case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.errors.clear();
    device = c.device;
    log(journal());
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_EQ(device.unlinked, std::vector<std::string>{temporaryFile()});
  }
}

TEST_F(TransactionLogTest, WithoutValidationNoPathIsCreatedNoLimitActsAndNothingIsWritten) {
  scoped_validation_disabled disabled;
  const tTransactionLog t = log(journal() + "<FlushInterval>1s</FlushInterval><BatchSize>1</BatchSize>");
  EXPECT_EQ(t.FlushInterval.value, 1000000000u);
  EXPECT_FALSE(std::filesystem::exists(files.root() + "/journal"));
  EXPECT_TRUE(device.openFlags.empty());
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

TEST(JournalWriteTest, ARealDirectoryTakesSynchronousWritesAndKeepsNoFile) {
  const config_directory directory;
  const journal_write_result result = testJournalWrites(directory.root().c_str(), false);
  EXPECT_EQ(result.openError, 0);
  EXPECT_TRUE(result.written);
  EXPECT_TRUE(std::filesystem::is_empty(directory.root()));
}

}  // namespace
