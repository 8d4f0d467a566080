#include "zarn/engine/zarn_compatibility_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/system.h"

namespace {

using zarn::zarn_compatibility_mode::fullPlatformCompatibility;
using zarn::zarn_compatibility_mode::processor_facts;

struct compatibility_case {
  const char* name;
  std::map<std::string, std::string> environment;
  processor_facts processor;
  bool expected;
};

void PrintTo(const compatibility_case& c, std::ostream* os) { *os << c.name; }

constexpr processor_facts kCapable{true, true, true};

class CompatibilityTest : public ::testing::TestWithParam<compatibility_case> {};

TEST_P(CompatibilityTest, Decides) {
  const compatibility_case& c = GetParam();
  const auto lookup = [&c](const char* name) -> const char* {
    const auto found = c.environment.find(name);
    return found == c.environment.end() ? nullptr : found->second.c_str();
  };
  EXPECT_EQ(fullPlatformCompatibility(c.processor, lookup), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompatibilityTest,
    ::testing::Values(
        compatibility_case{"CapableProcessor", {}, kCapable, true},
        compatibility_case{"NoSse42", {}, {false, true, true}, false},
        compatibility_case{"NoPclmulqdq", {}, {true, false, true}, false},
        compatibility_case{"NoInvariantTsc", {}, {true, true, false}, false},
        compatibility_case{"NothingAtAll", {}, {false, false, false}, false},
        compatibility_case{"PlatformCompatForces", {{"ZARN_PLATFORM_COMPAT", "1"}}, kCapable, false},
        compatibility_case{"PlatformCompatEmptyStillForces", {{"ZARN_PLATFORM_COMPAT", ""}}, kCapable, false},
        compatibility_case{"ValgrindWinsOverProcessor", {{"ZARN_VALGRIND", "1"}}, {false, false, false}, true},
        compatibility_case{"ValgrindEmptyStillWins", {{"ZARN_VALGRIND", ""}}, {false, false, false}, true},
        compatibility_case{"ValgrindWinsOverPlatformCompat",
                           {{"ZARN_VALGRIND", "yes"}, {"ZARN_PLATFORM_COMPAT", "1"}},
                           kCapable,
                           true},
        compatibility_case{"OtherVariablesIgnored", {{"ZARN_COMPAT", "1"}}, kCapable, true}),
    [](const ::testing::TestParamInfo<compatibility_case>& info) { return std::string(info.param.name); });

TEST(CompatibilityProbeTest, ThisHostRunsTheMainBuild) {
  // The build machines have SSE4.2, PCLMULQDQ and an invariant time-stamp counter.
  bex::system::init();
  ASSERT_EQ(bex::system::cpu::isSSE42(), __builtin_cpu_supports("sse4.2") != 0);
  ASSERT_EQ(bex::system::cpu::isPCLMULQDQ(), __builtin_cpu_supports("pclmul") != 0);
  if (std::getenv("ZARN_PLATFORM_COMPAT") == nullptr) {
    EXPECT_TRUE(zarn::zarn_compatibility_mode::fullPlatformCompatibility());
  }
}

}  // namespace
