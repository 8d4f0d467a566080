#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/util/system/host_source.h"

namespace bex_test {

// A host made of fixture texts and fixed answers, for bex::system::init and the processor probe.
class fake_host : public bex::system::host_source {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> env;
  std::map<std::uint32_t, bex::system::cpuid_registers> leaves;
  long onlineProcessors = 4;
  std::uint64_t affinityCount = 4;
  std::uint64_t measuredFrequency = 2999000000;
  mutable int measurements = 0;
  mutable std::vector<std::string> warnings;
  std::optional<std::uint64_t> openFiles = 1048576;
  bool clockOk = true;
  std::optional<double> resolution = 1e-9;
  bool privateFutex = true;

  fake_host() { leaves[0] = {0x0D, 0, 0, 0}; }

  // Sets the brand leaves 0x80000002-0x80000004 and the extended range they need.
  void setBrand(const std::string& brand) {
    char text[48] = {};
    std::memcpy(text, brand.data(), brand.size() < 48 ? brand.size() : 48);
    leaves[0x80000000].eax = std::max<std::uint32_t>(leaves[0x80000000].eax, 0x80000004);
    for (std::uint32_t leaf = 0; leaf < 3; ++leaf) {
      std::uint32_t words[4];
      std::memcpy(words, text + 16 * leaf, 16);
      leaves[0x80000002 + leaf] = {words[0], words[1], words[2], words[3]};
    }
  }
  // An invariant time-stamp counter readable with RDTSCP.
  void setInvariantTsc() {
    leaves[0x80000000].eax = std::max<std::uint32_t>(leaves[0x80000000].eax, 0x80000008);
    leaves[0x80000001].edx |= 1U << 27;
    leaves[0x80000007].edx |= 1U << 8;
  }

  std::optional<std::string> readFile(const char* path) const override {
    const auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::optional<std::string> environment(const char* name) const override {
    const auto found = env.find(name);
    return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  bex::system::cpuid_registers cpuid(std::uint32_t leaf) const override {
    const auto found = leaves.find(leaf);
    return found == leaves.end() ? bex::system::cpuid_registers{} : found->second;
  }
  std::string uname() const override { return "Linux fixture 5.15.0-91-generic #1 x86_64"; }
  long onlineProcessorCount() const override { return onlineProcessors; }
  std::uint64_t schedulerAffinityCount() const override { return affinityCount; }
  std::uint64_t measureTscFrequency() const override {
    ++measurements;
    return measuredFrequency;
  }
  void warn(const std::string& text) const override { warnings.push_back(text); }
  long pageSize() const override { return 4096; }
  int processId() const override { return 4242; }
  std::optional<std::string> hostname() const override { return "fixture-host"; }
  std::string userName() const override { return "fixture"; }
  std::string libcVersion() const override { return "2.31"; }
  std::optional<std::uint64_t> openFilesHardLimit() const override { return openFiles; }
  bool clockWorks(clockid_t) const override { return clockOk; }
  std::optional<double> clockResolution(clockid_t) const override { return resolution; }
  bool privateFutexSupported() const override { return privateFutex; }
};

}  // namespace bex_test
