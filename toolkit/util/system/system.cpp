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
using _system_detail::host_facts;
using _system_detail::host_texts;
using _system_detail::texts;

constexpr std::uint32_t kFutexPrivateFlag = 128;
constexpr version_info kLastKernelWithoutRawClock{2, 6, 27, 65535};
constexpr version_info kLastKernelWithoutBitset{2, 6, 24, 65535};

// Stores a fact that other threads may be reading only when it changes, so that reading the same host
// again writes nothing and no reader ever sees anything but the one value.
template <typename T>
void settle(T& fact, const T& value) {
  if (!(fact == value)) {
    fact = value;
  }
}

// Everything init reads, each fact starting from its default so that every init reads the host afresh.
struct host_reading {
  host_facts facts;
  host_texts texts;
  clockid_t monotonicClockId = CLOCK_MONOTONIC;
  double monotonicMinElapsedTime = 0.0;
  std::uint32_t futexPrivateBits = 0;
  bool isPrivateFutexSupported = false;
};

void readProcessor(const host_source& host) {
  cpu::_cpu_detail::record(cpuid::probe(host), host.schedulerAffinityCount());
  time::setFrequency(cpu::coreFrequency());
  const auto valgrind = host.environment("ZARN_VALGRIND");
  time::g_isTscInvariant = cpu::isRDTSCP() && cpu::isConstantTSC() && (!valgrind || valgrind->empty());
}

void readProcess(const host_source& host, host_reading& reading) {
  host_facts& facts = reading.facts;
  const long pageSize = host.pageSize();
  facts.pageSize = pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
  facts.pageMask = facts.pageSize - 1;
  facts.processId = host.processId();
  if (const auto name = host.hostname()) {
    reading.texts.hostname = zarn::zarn_string(*name);
  }
  const std::string cmdline = "/proc/" + std::to_string(facts.processId) + "/cmdline";
  if (const auto commandLine = host.readFile(cmdline.c_str())) {
    reading.texts.programName = zarn::zarn_string(host_text::programName(*commandLine));
  }
  reading.texts.os = zarn::zarn_string(host_text::osPrettyName(host.readFile("/etc/os-release"), cpu::isHypervisor()));
  reading.texts.userId = zarn::zarn_string(host.userName());
}

void readVersions(const host_source& host, host_facts& facts) {
  if (const auto release = host.readFile("/proc/sys/kernel/osrelease")) {
    facts.kernelVersion = host_text::kernelVersion(*release);
  }
  if (const auto libc = host_text::libcVersion(host.libcVersion())) {
    facts.glibcVersion = *libc;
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

void readLimits(const host_source& host, host_reading& reading) {
  host_facts& facts = reading.facts;
  readNumber(host, "/proc/sys/fs/file-max", facts.maxFiles);
  if (const auto limit = host.openFilesHardLimit()) {
    facts.maxUserLimitFiles = *limit;
  }
  readNumber(host, "/proc/sys/fs/aio-max-nr", facts.maxAIOs);
  readNumber(host, "/proc/sys/vm/overcommit_memory", facts.overcommitMemory);
  if (const auto range = host.readFile("/proc/sys/net/ipv4/ip_local_port_range")) {
    facts.localPortRange = host_text::portRange(*range, facts.localPortRange);
  }
  readWholeText(host, "/proc/self/limits", reading.texts.ulimit);
  readWholeText(host, "/sys/kernel/mm/transparent_hugepage/enabled", reading.texts.transparentHugepage);
  facts.hugePagesEnabled = false;
}

void readClocks(const host_source& host, host_reading& reading) {
  if (reading.facts.kernelVersion > kLastKernelWithoutRawClock && host.clockWorks(reading.monotonicClockId)) {
    reading.monotonicClockId = CLOCK_MONOTONIC_RAW;
  }
  if (const auto resolution = host.clockResolution(reading.monotonicClockId)) {
    reading.monotonicMinElapsedTime = *resolution;
  }
}

void readFutexSupport(const host_source& host, host_reading& reading) {
  if (host.privateFutexSupported()) {
    reading.futexPrivateBits = kFutexPrivateFlag;
    reading.isPrivateFutexSupported = true;
  }
}

void readMemory(const host_source& host, host_facts& facts) {
  const auto meminfo = host.readFile("/proc/meminfo");
  memory::g_memoryInfoAtInit = meminfo ? memory::parseMemoryInfo(*meminfo) : memory::memory_info{};
  const memory::memory_info& info = memory::g_memoryInfoAtInit;
  if (info.hugePageSize != 0) {
    facts.hugePageByteCount = info.hugePageSize;
    facts.hugePageMask = info.hugePageSize - 1;
    facts.hugePageCount = info.hugePagesTotal;
  }
}

void settleTexts(const host_texts& read) {
  host_texts& current = texts();
  settle(current.uname, read.uname);
  settle(current.programName, read.programName);
  settle(current.hostname, read.hostname);
  settle(current.os, read.os);
  settle(current.userId, read.userId);
  settle(current.transparentHugepage, read.transparentHugepage);
  settle(current.ulimit, read.ulimit);
}

void publish(const host_reading& reading) {
  settle(g_facts, reading.facts);
  settleTexts(reading.texts);
  settle(time::g_monotonicClockId, reading.monotonicClockId);
  settle(time::g_monotonicMinElapsedTime, reading.monotonicMinElapsedTime);
  settle(futex::g_private_bits, reading.futexPrivateBits);
  settle(futex::_futex_detail::g_isPrivateSupported, reading.isPrivateFutexSupported);
  settle(futex::_futex_detail::g_isBitsetSupported, reading.facts.kernelVersion > kLastKernelWithoutBitset);
}

}  // namespace

void init() { init(host_source()); }

void init(const host_source& host) {
  host_reading reading;
  reading.texts.uname = zarn::zarn_string(host.uname());
  readProcessor(host);
  readProcess(host, reading);
  readVersions(host, reading.facts);
  readLimits(host, reading);
  readClocks(host, reading);
  readFutexSupport(host, reading);
  readMemory(host, reading.facts);
  publish(reading);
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
