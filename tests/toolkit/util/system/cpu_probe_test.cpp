#include "toolkit/util/system/cpu_probe.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/toolkit/util/system/fake_host.h"

namespace {

using bex::cpuid::frequencyFromBrand;
using bex::cpuid::parseCpuInfo;

// Two sockets of two cores with hyper-threading, listed as the kernel lists them.
std::string twoSocketCpuinfo() {
  std::string text;
  for (int processor = 0; processor < 8; ++processor) {
    text += "processor\t: " + std::to_string(processor) + "\n";
    text += "model name\t: Example CPU\n";
    text += "cpu MHz\t\t: 2445.406\n";
    text += "physical id\t: " + std::to_string(processor / 4) + "\n";
    text += "siblings\t: 4\n";
    text += "cpu cores\t: 2\n";
    text += "flags\t\t: fpu sse4_2 rdtscp constant_tsc\n";
    text += "\n";
  }
  return text;
}

TEST(CpuInfoText, SocketsProcessorsAndFlags) {
  const auto facts = parseCpuInfo(twoSocketCpuinfo());
  ASSERT_EQ(facts.sockets.size(), 2u);
  EXPECT_EQ(facts.sockets.at(1).siblings, 4u);
  EXPECT_EQ(facts.sockets.at(1).cpuCores, 2u);
  ASSERT_EQ(facts.physicalIdOfProcessor.size(), 8u);
  EXPECT_EQ(facts.physicalIdOfProcessor.at(3), 0u);
  EXPECT_EQ(facts.physicalIdOfProcessor.at(4), 1u);
  EXPECT_DOUBLE_EQ(facts.lastCpuMhz, 2445.406);
  EXPECT_TRUE(facts.rdtscp);
  EXPECT_TRUE(facts.constantTsc);
  EXPECT_FALSE(facts.pclmulqdq);
}

TEST(CpuInfoText, LastFlagsLineDecides) {
  const auto facts = parseCpuInfo("flags : rdtscp pclmulqdq\nflags : fpu\n");
  EXPECT_FALSE(facts.rdtscp);
  EXPECT_FALSE(facts.pclmulqdq);
}

TEST(BrandFrequency, Table) {
  struct example {
    const char* brand;
    std::uint64_t hertz;
  };
  const example examples[] = {
      {"Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", 2400000000},
      {"Intel(R) Core(TM) i7-4790 CPU @ 3.60GHz", 3600000000},
      {"Example CPU @ 2400MHz", 2400000000},
      {"Example CPU @ 1.5THz", 1500000000000},
      {"Example CPU @ 13.625GHz", 13625000000},
      {"AMD EPYC 7B13 64-Core Processor", 0},
      {"Example CPU @ 2.40KHz", 0},
      {"Example CPU @ GHz", 0},
      {"Example 1.2.3GHz", 0},
      {"2.4GHz", 0},  // too short to carry a frequency
      {"", 0},
  };
  for (const example& e : examples) {
    EXPECT_EQ(frequencyFromBrand(e.brand), e.hertz) << e.brand;
  }
}

TEST(CpuProbe, CountsFromSockets) {
  bex_test::fake_host host;
  host.files["/proc/cpuinfo"] = twoSocketCpuinfo();
  const auto info = bex::cpuid::probe(host);
  EXPECT_EQ(info.socketCount, 2u);
  EXPECT_EQ(info.physicalCoreCount, 4u);
  EXPECT_EQ(info.virtualCoreCount, 8u);
  EXPECT_EQ(info.physicalIdOfProcessor.size(), 8u);
}

TEST(CpuProbe, WithoutSocketFactsUsesTheOnlineCount) {
  const char* texts[] = {"", "processor : 0\nphysical id : 0\nsiblings : 2\n", "cpu cores : 0\n"};
  for (const char* text : texts) {
    bex_test::fake_host host;
    host.files["/proc/cpuinfo"] = text;
    host.onlineProcessors = 6;
    const auto info = bex::cpuid::probe(host);
    EXPECT_EQ(info.socketCount, 1u) << text;
    EXPECT_EQ(info.physicalCoreCount, 6u) << text;
    EXPECT_EQ(info.virtualCoreCount, 6u) << text;
  }
  bex_test::fake_host noFile;
  noFile.onlineProcessors = -1;
  EXPECT_EQ(bex::cpuid::probe(noFile).physicalCoreCount, 0u);
}

TEST(CpuProbe, BrandFromCpuidWithoutLeadingBlanks) {
  bex_test::fake_host host;
  host.setBrand("   Example CPU @ 3.60GHz");
  const auto info = bex::cpuid::probe(host);
  EXPECT_EQ(info.brand, "Example CPU @ 3.60GHz");
  EXPECT_EQ(info.frequency, 3600000000u);
}

TEST(CpuProbe, FrequencyFallsBackToLeaf16ThenCpuMhz) {
  bex_test::fake_host host;
  host.setBrand("AMD EPYC 7B13");
  host.files["/proc/cpuinfo"] = "cpu MHz : 2445.406\n";
  host.leaves[0x16] = {3100, 0, 0, 0};
  EXPECT_EQ(bex::cpuid::probe(host).frequency, 2445406000u);  // leaf 0x16 is above the highest leaf

  host.leaves[0] = {0x16, 0, 0, 0};
  EXPECT_EQ(bex::cpuid::probe(host).frequency, 3100000000u);
}

TEST(CpuProbe, MeasuresAnInvariantCounterAsTheLastResort) {
  bex_test::fake_host host;
  host.setBrand("AMD EPYC 7B13");
  EXPECT_EQ(bex::cpuid::probe(host).frequency, 0u);
  EXPECT_EQ(host.measurements, 0);

  host.setInvariantTsc();
  const auto info = bex::cpuid::probe(host);
  EXPECT_EQ(info.frequency, host.measuredFrequency);
  EXPECT_EQ(host.measurements, 1);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "WARNING: ZARN can not determine the base frequency for 'AMD EPYC 7B13'\n");
}

TEST(CpuProbe, EnvironmentOverridesTheFrequency) {
  bex_test::fake_host host;
  host.setBrand("Example CPU @ 3.60GHz");
  host.env["ZARN_CPU_BASE_FREQ_MHZ"] = "2100.5";
  EXPECT_EQ(bex::cpuid::probe(host).frequency, 2100500000u);

  const char* notNumbers[] = {"abc", "", "nan"};
  for (const char* text : notNumbers) {
    host.env["ZARN_CPU_BASE_FREQ_MHZ"] = text;
    try {
      bex::cpuid::probe(host);
      ADD_FAILURE() << "no exception for '" << text << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "stod");
    }
  }
  const char* outOfRange[] = {"1e400", "-5", "1e20"};
  for (const char* text : outOfRange) {
    host.env["ZARN_CPU_BASE_FREQ_MHZ"] = text;
    try {
      bex::cpuid::probe(host);
      ADD_FAILURE() << "no exception for '" << text << "'";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "stod");
    }
  }
}

TEST(CpuProbe, FeatureFlagsFromCpuidOrFlagsLine) {
  bex_test::fake_host host;
  host.leaves[1] = {0, 0, (1U << 20) | (1U << 13) | (1U << 1) | (1U << 31), 0};
  auto info = bex::cpuid::probe(host);
  EXPECT_TRUE(info.sse42);
  EXPECT_TRUE(info.compareExchange16b);
  EXPECT_TRUE(info.pclmulqdq);
  EXPECT_TRUE(info.hypervisor);
  EXPECT_FALSE(info.rdtscp);
  EXPECT_FALSE(info.constantTsc);

  bex_test::fake_host flagsOnly;
  flagsOnly.files["/proc/cpuinfo"] = "flags : rdtscp constant_tsc pclmulqdq\n";
  info = bex::cpuid::probe(flagsOnly);
  EXPECT_FALSE(info.sse42);
  EXPECT_TRUE(info.pclmulqdq);
  EXPECT_TRUE(info.rdtscp);
  EXPECT_TRUE(info.constantTsc);
}

}  // namespace
