#include "toolkit/util/system/system.h"

#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/futex_support.h"
#include "toolkit/util/system/host.h"
#include "toolkit/util/system/host_text.h"
#include "toolkit/util/system/memory_info.h"
#include "toolkit/util/system/text_file.h"
#include "toolkit/util/system/time.h"

namespace bex::system {

namespace _system_detail {

host_facts g_facts;

host_texts& texts() {
  static host_texts instance;
  return instance;
}

}  // namespace _system_detail

namespace {

using _system_detail::g_facts;
using _system_detail::texts;

constexpr std::uint32_t kFutexPrivateFlag = 128;
constexpr version_info kLastKernelWithoutRawClock{2, 6, 27, 65535};
constexpr version_info kLastKernelWithoutBitset{2, 6, 24, 65535};

void readProcessor(const host_source& host) {
  cpu::_cpu_detail::record(cpuid::probe(host), host.schedulerAffinityCount());
  time::setFrequency(cpu::coreFrequency());
  const auto valgrind = host.environment("ZARN_VALGRIND");
  time::g_isTscInvariant = cpu::isRDTSCP() && cpu::isConstantTSC() && (!valgrind || valgrind->empty());
}

void readProcess(const host_source& host) {
  const long pageSize = host.pageSize();
  g_facts.pageSize = pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
  g_facts.pageMask = g_facts.pageSize - 1;
  g_facts.processId = host.processId();
  if (const auto name = host.hostname()) {
    texts().hostname = zarn::zarn_string(*name);
  }
  const std::string cmdline = "/proc/" + std::to_string(g_facts.processId) + "/cmdline";
  if (const auto commandLine = host.readFile(cmdline.c_str())) {
    texts().programName = zarn::zarn_string(host_text::programName(*commandLine));
  }
  texts().os = zarn::zarn_string(host_text::osPrettyName(host.readFile("/etc/os-release"), cpu::isHypervisor()));
  texts().userId = zarn::zarn_string(host.userName());
}

void readVersions(const host_source& host) {
  if (const auto release = host.readFile("/proc/sys/kernel/osrelease")) {
    g_facts.kernelVersion = host_text::kernelVersion(*release);
  }
  if (const auto libc = host_text::libcVersion(host.libcVersion())) {
    g_facts.glibcVersion = *libc;
  }
}

// A number file of /proc: its first line, when it reads as a number, replaces `fact`.
void readNumber(const host_source& host, const char* path, std::uint64_t& fact) {
  if (const auto text = host.readFile(path)) {
    if (const auto number = host_text::firstLineNumber(*text)) {
      fact = *number;
    }
  }
}

void readWholeText(const host_source& host, const char* path, zarn::zarn_string& fact) {
  if (const auto text = host.readFile(path)) {
    fact = zarn::zarn_string(*text);
  }
}

void readLimits(const host_source& host) {
  readNumber(host, "/proc/sys/fs/file-max", g_facts.maxFiles);
  if (const auto limit = host.openFilesHardLimit()) {
    g_facts.maxUserLimitFiles = *limit;
  }
  readNumber(host, "/proc/sys/fs/aio-max-nr", g_facts.maxAIOs);
  readNumber(host, "/proc/sys/vm/overcommit_memory", g_facts.overcommitMemory);
  if (const auto range = host.readFile("/proc/sys/net/ipv4/ip_local_port_range")) {
    g_facts.localPortRange = host_text::portRange(*range, g_facts.localPortRange);
  }
  readWholeText(host, "/proc/self/limits", texts().ulimit);
  readWholeText(host, "/sys/kernel/mm/transparent_hugepage/enabled", texts().transparentHugepage);
  g_facts.hugePagesEnabled = false;
}

void readClocks(const host_source& host) {
  if (g_facts.kernelVersion > kLastKernelWithoutRawClock && host.clockWorks(time::g_monotonicClockId)) {
    time::g_monotonicClockId = CLOCK_MONOTONIC_RAW;
  }
  if (const auto resolution = host.clockResolution(time::g_monotonicClockId)) {
    time::g_monotonicMinElapsedTime = *resolution;
  }
}

void readFutexSupport(const host_source& host) {
  if (host.privateFutexSupported()) {
    futex::g_private_bits = kFutexPrivateFlag;
    futex::_futex_detail::g_isPrivateSupported = true;
  }
  futex::_futex_detail::g_isBitsetSupported = g_facts.kernelVersion > kLastKernelWithoutBitset;
}

void readMemory(const host_source& host) {
  const auto meminfo = host.readFile("/proc/meminfo");
  memory::g_memoryInfoAtInit = meminfo ? memory::parseMemoryInfo(*meminfo) : memory::memory_info{};
  const memory::memory_info& info = memory::g_memoryInfoAtInit;
  if (info.hugePageSize != 0) {
    g_facts.hugePageByteCount = info.hugePageSize;
    g_facts.hugePageMask = info.hugePageSize - 1;
    g_facts.hugePageCount = info.hugePagesTotal;
  }
}

// Every fact starts again from its default, so a second init reads the host afresh.
void resetToDefaults() {
  g_facts = _system_detail::host_facts{};
  texts() = _system_detail::host_texts{};
  time::g_monotonicClockId = CLOCK_MONOTONIC;
  time::g_monotonicMinElapsedTime = 0.0;
  futex::g_private_bits = 0;
  futex::_futex_detail::g_isPrivateSupported = false;
}

}  // namespace

void init() { init(host_source()); }

void init(const host_source& host) {
  resetToDefaults();
  texts().uname = zarn::zarn_string(host.uname());
  readProcessor(host);
  readProcess(host);
  readVersions(host);
  readLimits(host);
  readClocks(host);
  readFutexSupport(host);
  readMemory(host);
  host::init();
}

pid_t threadId() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::uint64_t currentAIOs() {
  const auto text = readTextFile("/proc/sys/fs/aio-nr");
  if (!text) {
    return 0;
  }
  return host_text::firstLineNumber(*text).value_or(0);
}

namespace storage {

std::uint64_t availableByteCount(const zarn::zarn_string& path) {
  struct statvfs stats;
  if (::statvfs(path.c_str(), &stats) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(stats.f_frsize) * static_cast<std::uint64_t>(stats.f_bfree);
}

}  // namespace storage

}  // namespace bex::system
