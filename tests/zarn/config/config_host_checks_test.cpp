#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config_test_support.h"
#include "fake_config_services.h"
#include "tests/toolkit/util/system/fake_host.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_error_sink.h"

namespace {

using zarn::zarn_config::scoped_config_services;

// A host whose limits sit just clear of every threshold unless a case changes them.
struct host_limits {
  const char* fileMax = "2097152";
  std::optional<std::uint64_t> openFiles = 32768;
  const char* overcommit = "0";
  const char* aioMaxNr = "32768";
  const char* hugePages = "always [madvise] never\n";
};

// The host checks of the process's own configuration, loaded from `text`, on hosts the test describes.
class HostChecksTest : public zarn_config_test::GlobalConfigTest {
 protected:
  void load(const std::string& text) { startWith(text); }

  // What the host checks wrote to standard error on a host with these limits.
  std::string check(const host_limits& limits) {
    bex_test::fake_host host;
    host.files["/proc/sys/fs/file-max"] = limits.fileMax;
    host.files["/proc/sys/fs/aio-max-nr"] = limits.aioMaxNr;
    host.files["/proc/sys/vm/overcommit_memory"] = limits.overcommit;
    host.files["/sys/kernel/mm/transparent_hugepage/enabled"] = limits.hugePages;
    host.openFiles = limits.openFiles;
    bex::system::init(host);
    ::testing::internal::CaptureStderr();
    zarn::_zarn_config_detail::globalImpl()->_checkHostEnvironment();
    return ::testing::internal::GetCapturedStderr();
  }

  zarn_config_test::fake_config_services fake;
  scoped_config_services services{fake};
};

std::string warning(const std::string& text) { return "Warning: " + text + "\n\n"; }
std::string error(const std::string& text) { return "Error: " + text + "\n"; }

TEST_F(HostChecksTest, OpenFileLimitsAreCheckedAtTheirEdges) {
  load("<ZARNConfig><Name>a</Name></ZARNConfig>");
  EXPECT_EQ(check({}), "");
  EXPECT_EQ(check({.fileMax = "262144\n", .openFiles = 4096}),
            warning("/proc/sys/fs/file-max is set less than the recommended value of 2097152") +
                warning("ulimit -n is set less than the recommended value of 32768"));
  EXPECT_EQ(check({.fileMax = "262143", .openFiles = 4095}),
            error("/proc/sys/fs/file-max is set less than the minimum of 262144") +
                error("ulimit -n is set less than the minimum of 4096"));
  EXPECT_EQ(check({.fileMax = "2097151", .openFiles = 32767}),
            warning("/proc/sys/fs/file-max is set less than the recommended value of 2097152") +
                warning("ulimit -n is set less than the recommended value of 32768"));
  EXPECT_EQ(zarn::zarn_config::errorCount(), 2u);
}

TEST_F(HostChecksTest, AsynchronousIoIsCheckedOnlyWithATransactionLog) {
  load("<ZARNConfig><Name>a</Name></ZARNConfig>");
  EXPECT_EQ(check({.aioMaxNr = "0"}), "");
}

TEST_F(HostChecksTest, AsynchronousIoLimitsAreCheckedAtTheirEdges) {
  load(
      "<ZARNConfig><Name>a</Name><TransactionLog><JournalDirectory>j</JournalDirectory></TransactionLog></ZARNConfig>");
  EXPECT_EQ(check({.aioMaxNr = "8191"}), error("/proc/sys/fs/aio-max-nr is set less than the minimum of 8192"));
  EXPECT_EQ(check({.aioMaxNr = "8192"}),
            warning("/proc/sys/fs/aio-max-nr is set less than the recommended value of 32768"));
  EXPECT_EQ(check({.aioMaxNr = "32767"}),
            warning("/proc/sys/fs/aio-max-nr is set less than the recommended value of 32768"));
  EXPECT_EQ(check({.aioMaxNr = "32768"}), "");
}

TEST_F(HostChecksTest, OvercommitHugePagesAndAMonitoringAgentWarnInOrder) {
  load("<ZARNConfig><Name>a</Name></ZARNConfig>");
  EXPECT_EQ(check({.hugePages = "always madvise [never]"}), "");
  fake.libraryLoaded = true;
  EXPECT_EQ(check({.overcommit = "1", .hugePages = "[always] madvise never\n"}),
            warning("/proc/sys/vm/overcommit_memory is not set to the recommended value of 0") +
                warning("/sys/kernel/mm/transparent_hugepage/enabled is not set to the recommended value of "
                        "[madvise] or the acceptable value of [never]") +
                warning("A monitoring agent is loaded into the process. This is not recommended and may reduce "
                        "performance"));
  EXPECT_EQ(fake.libraryQueries.size(), 2u);
}

TEST_F(HostChecksTest, OnlyTheProcesssOwnLoadIsChecked) {
  load("<ZARNConfig><Name>a</Name></ZARNConfig>");
  zarn::zarn_config::g_isGlobalInit = false;
  EXPECT_EQ(check({.fileMax = "1", .openFiles = 1}), "");
  zarn::zarn_config::g_isGlobalInit = true;
  zarn::zarn_config_data peer;
  zarn::zarn_config::config_error_sink sink;
  ASSERT_TRUE(peer.parse("<ZARNConfig><TransactionLog/></ZARNConfig>"));
  peer.impl->_checkHostEnvironment();
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

}  // namespace
