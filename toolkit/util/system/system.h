#pragma once

#include <sys/types.h>

#include <cstdint>
#include <utility>

#include "toolkit/util/system/host_source.h"
#include "toolkit/util/system/version_info.h"
#include "toolkit/util/zarn_string.h"

// The toolkit's window on the host.
//
// `init` reads, at start-up and before the components start their threads, everything the server wants
// to know about the machine; every thread then reads the facts through these accessors without locks.
// Before `init` each fact holds its documented default, and every source is optional: a file that cannot
// be read or a call that fails leaves its fact at the default, silently. A second `init` reads
// everything again and stores only the facts that changed, so threads already reading them never see
// a default in between. The processor facts are in cpu.h, the clocks in time.h, the futex facts in
// futex_support.h and the memory record in memory_info.h.
namespace bex::system {

// Reads every fact from the live host. Throws std::invalid_argument or std::out_of_range ("stod") when
// ZARN_CPU_BASE_FREQ_MHZ holds no usable number; that is the only way it fails.
void init();
// The same, reading the host through `host` (tests use fixture texts and fake probes).
void init(const host_source& host);

namespace _system_detail {

// The numeric facts; constant-initialised with their defaults.
struct host_facts {
  std::int32_t processId = 0;
  version_info kernelVersion{2, 6, 0, 0};
  version_info glibcVersion{2, 6, 0, 0};
  std::uint64_t pageSize = 4096;
  std::uint64_t pageMask = 4095;
  std::uint64_t hugePageByteCount = 2097152;
  std::uint64_t hugePageMask = 2097151;
  std::uint64_t hugePageCount = 0;
  bool hugePagesEnabled = false;
  std::uint64_t maxFiles = 1644465;
  std::uint64_t maxUserLimitFiles = 1644465;
  std::uint64_t maxAIOs = 65536;
  std::uint64_t overcommitMemory = 0;
  std::pair<std::int64_t, std::int64_t> localPortRange{32768, 61000};

  bool operator==(const host_facts&) const = default;
};

extern host_facts g_facts;

// The text facts.
struct host_texts {
  zarn::zarn_string uname;
  zarn::zarn_string programName;
  zarn::zarn_string hostname;
  zarn::zarn_string os{"unknown"};
  zarn::zarn_string userId;
  zarn::zarn_string transparentHugepage{"/sys/kernel/mm/transparent_hugepage/enabled could not be found"};
  zarn::zarn_string ulimit{"/proc/self/limits could not be found"};
};

host_texts& texts();

}  // namespace _system_detail

inline const zarn::zarn_string& uname() { return _system_detail::texts().uname; }
inline const zarn::zarn_string& programName() { return _system_detail::texts().programName; }
inline const zarn::zarn_string& hostname() { return _system_detail::texts().hostname; }
// PRETTY_NAME of /etc/os-release, with " (Virtual Machine)" under a hypervisor; "unknown" without it.
inline const zarn::zarn_string& os() { return _system_detail::texts().os; }
// The name of the process's real user.
inline const zarn::zarn_string& userId() { return _system_detail::texts().userId; }
// The whole text of /sys/kernel/mm/transparent_hugepage/enabled.
inline const zarn::zarn_string& transparent_hugepage() { return _system_detail::texts().transparentHugepage; }

inline std::int32_t processId() noexcept { return _system_detail::g_facts.processId; }
// The calling thread's kernel id, asked of the kernel at each call.
pid_t threadId() noexcept;

inline const version_info& kernelVersion() noexcept { return _system_detail::g_facts.kernelVersion; }
inline const version_info& glibcVersion() noexcept { return _system_detail::g_facts.glibcVersion; }

inline std::uint64_t pageSize() noexcept { return _system_detail::g_facts.pageSize; }
inline std::uint64_t pageByteCount() noexcept { return _system_detail::g_facts.pageSize; }
inline std::uint64_t pageMask() noexcept { return _system_detail::g_facts.pageMask; }
inline std::uint64_t hugePageByteCount() noexcept { return _system_detail::g_facts.hugePageByteCount; }
inline std::uint64_t hugePageMask() noexcept { return _system_detail::g_facts.hugePageMask; }
inline std::uint64_t hugePageCount() noexcept { return _system_detail::g_facts.hugePageCount; }
// False on every host: init clears the huge-pages flag and nothing sets it.
inline bool isHugePagesSupported() noexcept {
  return _system_detail::g_facts.hugePagesEnabled && _system_detail::g_facts.hugePageCount != 0;
}

inline std::uint64_t maxFiles() noexcept { return _system_detail::g_facts.maxFiles; }
inline std::uint64_t maxUserLimitFiles() noexcept { return _system_detail::g_facts.maxUserLimitFiles; }
inline std::uint64_t maxAIOs() noexcept { return _system_detail::g_facts.maxAIOs; }
inline std::uint64_t overcommitMemory() noexcept { return _system_detail::g_facts.overcommitMemory; }
// The kernel's ephemeral port range (low, high).
inline const std::pair<std::int64_t, std::int64_t>& localPortRange() noexcept {
  return _system_detail::g_facts.localPortRange;
}

// The current value of /proc/sys/fs/aio-nr, read at each call; 0 when it cannot be read.
std::uint64_t currentAIOs();

namespace limits {
// The whole text of /proc/self/limits as read by init.
inline const zarn::zarn_string& ulimit() { return _system_detail::texts().ulimit; }
}  // namespace limits

namespace storage {
// Free bytes of the file system holding `path` (fragment size × free blocks); 0 when it cannot be asked.
std::uint64_t availableByteCount(const zarn::zarn_string& path);
}  // namespace storage

}  // namespace bex::system
