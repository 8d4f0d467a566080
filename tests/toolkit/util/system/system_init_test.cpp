#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <string>

#include "tests/toolkit/util/system/fake_host.h"
#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/futex_support.h"
#include "toolkit/util/system/host.h"
#include "toolkit/util/system/memory_info.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/time.h"

namespace {

namespace sys = bex::system;

// Every test reads a fixture host; the live facts come back afterwards.
class SystemInit : public ::testing::Test {
 protected:
  void TearDown() override {
    sys::host::isTiny = false;
    sys::init();
  }

  bex_test::fake_host host;
};

bex_test::fake_host& fullHost(bex_test::fake_host& host) {
  host.files = {
      {"/proc/cpuinfo",
       "processor : 0\nphysical id : 0\nsiblings : 2\ncpu cores : 1\n\n"
       "processor : 1\nphysical id : 0\nsiblings : 2\ncpu cores : 1\n"},
      {"/proc/4242/cmdline", std::string("/opt/zarn/bin/zarnServer\0config.xml\0", 37)},
      {"/etc/os-release", "NAME=Example\nPRETTY_NAME=\"Example 1.0\"\n"},
      {"/proc/sys/kernel/osrelease", "5.15.0-91-generic\n"},
      {"/proc/sys/fs/file-max", "9223372036854775807\n"},
      {"/proc/sys/fs/aio-max-nr", "1048576\n"},
      {"/proc/sys/vm/overcommit_memory", "1\n"},
      {"/proc/sys/net/ipv4/ip_local_port_range", "1024\t65000\n"},
      {"/proc/self/limits", "Limit Soft Hard\n"},
      {"/sys/kernel/mm/transparent_hugepage/enabled", "always [madvise] never\n"},
      {"/proc/meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nHugePages_Total: 8\nHugepagesize: 1048576 kB\n"},
  };
  host.setBrand("Example CPU @ 3.60GHz");
  host.leaves[1] = {0, 0, (1U << 20) | (1U << 31), 0};
  host.setInvariantTsc();
  return host;
}

TEST_F(SystemInit, ReadsEveryFactOfTheHost) {
  sys::init(fullHost(host));

  EXPECT_EQ(sys::uname(), "Linux fixture 5.15.0-91-generic #1 x86_64");
  EXPECT_EQ(sys::programName(), "zarnServer");
  EXPECT_EQ(sys::hostname(), "fixture-host");
  EXPECT_EQ(sys::os(), "Example 1.0 (Virtual Machine)");
  EXPECT_EQ(sys::userId(), "fixture");
  EXPECT_EQ(sys::processId(), 4242);
  EXPECT_EQ(sys::kernelVersion(), (sys::version_info{5, 15, 0, 0}));
  EXPECT_EQ(sys::glibcVersion(), (sys::version_info{2, 31, 0, 0}));
  EXPECT_EQ(sys::pageSize(), 4096u);
  EXPECT_EQ(sys::pageMask(), 4095u);
  EXPECT_EQ(sys::hugePageByteCount(), 1ULL << 30);
  EXPECT_EQ(sys::hugePageMask(), (1ULL << 30) - 1);
  EXPECT_EQ(sys::hugePageCount(), 8u);
  EXPECT_FALSE(sys::isHugePagesSupported());
  EXPECT_EQ(sys::transparent_hugepage(), "always [madvise] never\n");
  EXPECT_EQ(sys::limits::ulimit(), "Limit Soft Hard\n");
  EXPECT_EQ(sys::maxFiles(), 9223372036854775807u);
  EXPECT_EQ(sys::maxUserLimitFiles(), 1048576u);
  EXPECT_EQ(sys::maxAIOs(), 1048576u);
  EXPECT_EQ(sys::overcommitMemory(), 1u);
  EXPECT_EQ(sys::localPortRange(), (std::pair<std::int64_t, std::int64_t>{1024, 65000}));
  EXPECT_EQ(sys::memory::memoryTotalAtInit(), 1000u << 10);
  EXPECT_EQ(sys::memory::memoryAvailableAtInit(), 100u << 10);

  EXPECT_EQ(sys::cpu::brandString(), "Example CPU @ 3.60GHz");
  EXPECT_EQ(sys::cpu::coreFrequency(), 3600000000u);
  EXPECT_EQ(sys::cpu::socketCount(), 1u);
  EXPECT_EQ(sys::cpu::physicalCoreCount(), 1u);
  EXPECT_EQ(sys::cpu::virtualCoreCount(), 2u);
  EXPECT_TRUE(sys::cpu::hasSupport(sys::cpu::sse42));
  EXPECT_FALSE(sys::cpu::hasSupport(sys::cpu::pclmulqdq));
  EXPECT_TRUE(sys::cpu::hasSupport(sys::cpu::rdtscp));
  EXPECT_TRUE(sys::cpu::hasSupport(sys::cpu::constantTsc));
  EXPECT_FALSE(sys::cpu::hasSupport(static_cast<sys::cpu::feature>(7)));
  EXPECT_TRUE(sys::sse42::g_isSupported);
  EXPECT_EQ(sys::cpu::socketOfProcessor(1), 0u);
  EXPECT_EQ(sys::cpu::socketOfProcessor(2), 0xFFFFFFFFu);

  EXPECT_EQ(sys::time::g_ticksPerSecond, 3600000000u);
  EXPECT_EQ(sys::time::g_ticksPerMilliSecond, 3600000u);
  EXPECT_EQ(sys::time::g_ticksPerMicroSecond, 3600u);
  EXPECT_DOUBLE_EQ(sys::time::g_ticksToSecondsMultiplier, 1.0 / 3.6e9);
  EXPECT_DOUBLE_EQ(sys::time::g_ticksToMicroSecondsMultiplier, 1e6 / 3.6e9);
  EXPECT_TRUE(sys::time::g_isTscInvariant);
  EXPECT_EQ(sys::time::g_monotonicClockId, CLOCK_MONOTONIC_RAW);
  EXPECT_DOUBLE_EQ(sys::time::g_monotonicMinElapsedTime, 1e-9);
  EXPECT_TRUE(sys::futex::isPrivateSupported());
  EXPECT_EQ(sys::futex::g_private_bits, 128u);
  EXPECT_TRUE(sys::futex::isBitsetSupported());
}

TEST_F(SystemInit, AnEmptyHostKeepsTheDefaults) {
  host.openFiles.reset();
  host.resolution.reset();
  host.privateFutex = false;
  sys::init(host);

  EXPECT_EQ(sys::programName(), "");
  EXPECT_EQ(sys::os(), "unknown");
  EXPECT_EQ(sys::kernelVersion(), (sys::version_info{2, 6, 0, 0}));
  EXPECT_EQ(sys::hugePageByteCount(), 2097152u);
  EXPECT_EQ(sys::hugePageCount(), 0u);
  EXPECT_EQ(sys::transparent_hugepage(), "/sys/kernel/mm/transparent_hugepage/enabled could not be found");
  EXPECT_EQ(sys::limits::ulimit(), "/proc/self/limits could not be found");
  EXPECT_EQ(sys::maxFiles(), 1644465u);
  EXPECT_EQ(sys::maxUserLimitFiles(), 1644465u);
  EXPECT_EQ(sys::maxAIOs(), 65536u);
  EXPECT_EQ(sys::overcommitMemory(), 0u);
  EXPECT_EQ(sys::localPortRange(), (std::pair<std::int64_t, std::int64_t>{32768, 61000}));
  EXPECT_EQ(sys::cpu::brandString(), "");
  EXPECT_EQ(sys::cpu::coreFrequency(), 0u);
  EXPECT_DOUBLE_EQ(sys::time::g_ticksToSecondsMultiplier, 0.0);
  EXPECT_FALSE(sys::time::g_isTscInvariant);
  EXPECT_EQ(sys::time::g_monotonicClockId, CLOCK_MONOTONIC);
  EXPECT_DOUBLE_EQ(sys::time::g_monotonicMinElapsedTime, 0.0);
  EXPECT_FALSE(sys::futex::isPrivateSupported());
  EXPECT_EQ(sys::futex::g_private_bits, 0u);
  EXPECT_FALSE(sys::futex::isBitsetSupported());
  EXPECT_EQ(sys::memory::memoryTotalAtInit(), 0u);
}

TEST_F(SystemInit, OldKernelsKeepTheMonotonicClock) {
  host.files["/proc/sys/kernel/osrelease"] = "2.6.27\n";
  sys::init(host);
  EXPECT_EQ(sys::time::g_monotonicClockId, CLOCK_MONOTONIC);
  EXPECT_TRUE(sys::futex::isBitsetSupported());

  host.files["/proc/sys/kernel/osrelease"] = "2.6.24\n";
  sys::init(host);
  EXPECT_FALSE(sys::futex::isBitsetSupported());
}

TEST_F(SystemInit, ValgrindSwitchesTheCounterOffOnlyWhenNonEmpty) {
  fullHost(host);
  host.env["ZARN_VALGRIND"] = "";
  sys::init(host);
  EXPECT_TRUE(sys::time::g_isTscInvariant);
  host.env["ZARN_VALGRIND"] = "1";
  sys::init(host);
  EXPECT_FALSE(sys::time::g_isTscInvariant);
}

TEST_F(SystemInit, SingleProcessorAffinityMakesATinyHost) {
  host.affinityCount = 1;
  sys::init(host);
  EXPECT_EQ(sys::cpu::schedulerAffinityCoreCount(), 1u);
  EXPECT_FALSE(sys::cpu::isMultiCore());
  EXPECT_TRUE(sys::host::isTiny);

  sys::host::isTiny = false;
  host.affinityCount = 0;  // unreadable mask
  sys::init(host);
  EXPECT_EQ(sys::cpu::schedulerAffinityCoreCount(), 1u);
  EXPECT_TRUE(sys::host::isTiny);

  sys::host::isTiny = false;
  host.affinityCount = 3;
  sys::init(host);
  EXPECT_TRUE(sys::cpu::isMultiCore());
  EXPECT_FALSE(sys::host::isTiny);
}

// The same rule on the live host, in a child pinned to one processor.
TEST(SystemInitDeathTest, PinnedProcessIsTiny) {
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<int>(sched_getcpu()), &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) {
          std::_Exit(2);
        }
        sys::init();
        const bool tiny = sys::host::isTiny && !sys::cpu::isMultiCore() && sys::cpu::schedulerAffinityCoreCount() == 1;
        std::_Exit(tiny ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SystemInit, BadFrequencyOverrideLeavesInit) {
  host.env["ZARN_CPU_BASE_FREQ_MHZ"] = "abc";
  EXPECT_THROW(sys::init(host), std::invalid_argument);
}

// The live host: facts this machine is known to have.
TEST_F(SystemInit, LiveHost) {
  sys::init();
  EXPECT_EQ(sys::processId(), ::getpid());
  EXPECT_GT(sys::pageSize(), 0u);
  EXPECT_GE(sys::kernelVersion(), (sys::version_info{2, 6, 28, 0}));
  EXPECT_NE(sys::os(), "unknown");
  EXPECT_GE(sys::cpu::virtualCoreCount(), 1u);
  EXPECT_GE(sys::cpu::schedulerAffinityCoreCount(), 1u);
  EXPECT_FALSE(sys::isHugePagesSupported());
  EXPECT_NE(sys::threadId(), 0);
  EXPECT_FALSE(sys::programName().empty());
}

TEST_F(SystemInit, AffinityIsBoundedByTheLogicalProcessorCount) {
  sys::init();
  const std::uint64_t logical = sys::cpu::virtualCoreCount();
  EXPECT_FALSE(sys::cpu::setThreadAffinity(logical));
  EXPECT_FALSE(sys::cpu::setThreadAffinity(1024));

  cpu_set_t allowed;
  ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed), 0);
  std::uint64_t target = 0;
  while (target < logical && !CPU_ISSET(target, &allowed)) {
    ++target;
  }
  ASSERT_LT(target, logical);
  EXPECT_TRUE(sys::cpu::setThreadAffinity(target));
  cpu_set_t pinned;
  ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof pinned, &pinned), 0);
  EXPECT_EQ(CPU_COUNT(&pinned), 1);
  EXPECT_TRUE(CPU_ISSET(target, &pinned));
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed), 0);
}

TEST_F(SystemInit, CurrentAIOsAndStorage) {
  sys::init();
  EXPECT_LE(sys::currentAIOs(), sys::maxAIOs());
  EXPECT_GT(sys::storage::availableByteCount("/"), 0u);
  EXPECT_EQ(sys::storage::availableByteCount("/no/such/path"), 0u);
}

}  // namespace
