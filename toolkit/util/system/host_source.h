#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bex::system {

// The registers one CPUID leaf answers.
struct cpuid_registers {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// Where `bex::system::init` reads the host: files under /proc, /sys and /etc, the environment, the
// processor's identity, clocks and the kernel's answers. This base class asks the live host; tests
// derive from it and override what they fake, so that odd hosts can be examined without root.
class host_source {
 public:
  virtual ~host_source() = default;

  // The whole text of a file; no value when it cannot be opened.
  virtual std::optional<std::string> readFile(const char* path) const;
  // The value of an environment variable; no value when it is unset.
  virtual std::optional<std::string> environment(const char* name) const;
  virtual cpuid_registers cpuid(std::uint32_t leaf) const;
  // uname(): sysname, nodename, release, version and machine joined by single blanks; empty on failure.
  virtual std::string uname() const;
  virtual long onlineProcessorCount() const;
  // Processors in the process's affinity mask (at most 1024); 0 when the mask cannot be read.
  virtual std::uint64_t schedulerAffinityCount() const;
  // The time-stamp counter's rate in Hz, measured over three one-second sleeps.
  virtual std::uint64_t measureTscFrequency() const;
  // Writes a warning to the standard error stream.
  virtual void warn(const std::string& text) const;
  virtual long pageSize() const;
  virtual int processId() const;
  virtual std::optional<std::string> hostname() const;
  // The name of the real user; empty when the user database has no entry.
  virtual std::string userName() const;
  virtual std::string libcVersion() const;
  // The hard limit of open files; no value when it cannot be read.
  virtual std::optional<std::uint64_t> openFilesHardLimit() const;
  virtual bool clockWorks(clockid_t clock) const;
  // Seconds between ticks of the clock; no value when it cannot be read.
  virtual std::optional<double> clockResolution(clockid_t clock) const;
  // Whether the kernel accepts private futex operations (a wake on a private word is the probe).
  virtual bool privateFutexSupported() const;
};

}  // namespace bex::system
