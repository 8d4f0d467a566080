#include "toolkit/util/system/host_source.h"

#include <cpuid.h>
#include <errno.h>
#include <gnu/libc-version.h>
#include <linux/futex.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolkit/util/sleep.h"
#include "toolkit/util/system/text_file.h"
#include "toolkit/util/system/tsc.h"

namespace bex::system {

std::optional<std::string> host_source::readFile(const char* path) const { return readTextFile(path); }

std::optional<std::string> host_source::environment(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

cpuid_registers host_source::cpuid(std::uint32_t leaf) const {
  cpuid_registers registers;
  __cpuid_count(leaf, 0, registers.eax, registers.ebx, registers.ecx, registers.edx);
  return registers;
}

std::string host_source::uname() const {
  utsname names;
  if (::uname(&names) != 0) {
    return {};
  }
  std::string text = names.sysname;
  for (const char* part : {names.nodename, names.release, names.version, names.machine}) {
    text += ' ';
    text += part;
  }
  return text;
}

long host_source::onlineProcessorCount() const { return ::sysconf(_SC_NPROCESSORS_ONLN); }

std::uint64_t host_source::schedulerAffinityCount() const {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (::sched_getaffinity(0, sizeof processors, &processors) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(CPU_COUNT(&processors));
}

std::uint64_t host_source::measureTscFrequency() const {
  constexpr int kRounds = 3;
  constexpr std::uint64_t kOneSecond = 1000000000;
  std::uint64_t total = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::uint64_t start = tsc::read();
    bex::nanosleep(kOneSecond);
    total += tsc::read() - start;
  }
  return total / kRounds;
}

void host_source::warn(const std::string& text) const { std::fputs(text.c_str(), stderr); }

long host_source::pageSize() const { return ::sysconf(_SC_PAGESIZE); }

int host_source::processId() const { return ::getpid(); }

std::optional<std::string> host_source::hostname() const {
  char name[1024];
  if (::gethostname(name, sizeof name) != 0) {
    return std::nullopt;
  }
  name[sizeof name - 1] = '\0';
  return std::string(name);
}

std::string host_source::userName() const {
  constexpr long kMinimumBuffer = 1024;
  constexpr long kBufferWithoutLimit = 8192;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  size = size < 0 ? kBufferWithoutLimit : (size < kMinimumBuffer ? kMinimumBuffer : size);
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  return std::string(found->pw_name);
}

std::string host_source::libcVersion() const { return gnu_get_libc_version(); }

std::optional<std::uint64_t> host_source::openFilesHardLimit() const {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_max);
}

bool host_source::clockWorks(clockid_t clock) const {
  timespec now;
  return ::clock_gettime(clock, &now) == 0;
}

std::optional<double> host_source::clockResolution(clockid_t clock) const {
  timespec resolution;
  if (::clock_getres(clock, &resolution) != 0) {
    return std::nullopt;
  }
  return static_cast<double>(resolution.tv_sec) + static_cast<double>(resolution.tv_nsec) / 1e9;
}

bool host_source::privateFutexSupported() const {
  std::uint32_t word = 0;
  const long woken = ::syscall(SYS_futex, &word, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
  return woken >= 0 || errno != ENOSYS;
}

}  // namespace bex::system
