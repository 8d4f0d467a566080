#include "toolkit/util/system/host_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using bex::system::version_info;
namespace host_text = bex::system::host_text;

TEST(HostText, OsPrettyName) {
  struct example {
    std::optional<std::string> osRelease;
    bool hypervisor;
    std::string expected;
  };
  const example examples[] = {
      {"NAME=\"Example\"\nPRETTY_NAME=\"Example 1.0\"\nID=example\n", false, "Example 1.0"},
      {"PRETTY_NAME=\"Example 1.0\"\n", true, "Example 1.0 (Virtual Machine)"},
      {"PRETTY_NAME=Example\n", false, "Example"},  // unquoted values keep their last character
      {"PRETTY_NAME='Single quoted'", false, "Single quoted"},
      {"PRETTY_NAME=\"\"\n", false, ""},
      {"PRETTY_NAME=\n", false, ""},
      {"PRETTY_NAME=\"A\"\nPRETTY_NAME=\"B\"\n", false, "A"},  // the first line wins
      {"NAME=Example\n", false, "unknown"},
      {std::nullopt, false, "unknown"},
      {std::nullopt, true, "unknown (Virtual Machine)"},
  };
  for (const example& e : examples) {
    EXPECT_EQ(host_text::osPrettyName(e.osRelease, e.hypervisor), e.expected) << e.osRelease.value_or("<none>");
  }
}

TEST(HostText, KernelVersion) {
  struct example {
    const char* release;
    version_info expected;
  };
  const example examples[] = {
      {"5.15.0-91-generic\n", {5, 15, 0, 0}},
      {"6.18.44-fc-v2836\n", {6, 18, 44, 0}},
      {"2.6.27\n", {2, 6, 27, 0}},
      {"4.19", {4, 19, 0, 0}},
      {"7", {7, 0, 0, 0}},
      {"5..3", {5, 0, 0, 0}},  // an empty field ends the reading
      {"", {0, 0, 0, 0}},
      {"x.y.z", {0, 0, 0, 0}},
  };
  for (const example& e : examples) {
    EXPECT_EQ(host_text::kernelVersion(e.release), e.expected) << e.release;
  }
}

TEST(HostText, VersionsCompareMajorFirst) {
  EXPECT_GT((version_info{5, 15, 0, 0}), (version_info{2, 6, 27, 65535}));
  EXPECT_GT((version_info{2, 6, 28, 0}), (version_info{2, 6, 27, 65535}));
  EXPECT_FALSE((version_info{2, 6, 27, 0}) > (version_info{2, 6, 27, 65535}));
  EXPECT_LT((version_info{1, 65535, 65535, 65535}), (version_info{2, 0, 0, 0}));
}

TEST(HostText, LibcVersion) {
  EXPECT_EQ(host_text::libcVersion("2.36"), (version_info{2, 36, 0, 0}));
  EXPECT_EQ(host_text::libcVersion("2.17.1"), (version_info{2, 17, 0, 0}));
  EXPECT_EQ(host_text::libcVersion("3"), (version_info{3, 0, 0, 0}));
  EXPECT_EQ(host_text::libcVersion(""), std::nullopt);
}

TEST(HostText, FirstLineNumber) {
  EXPECT_EQ(host_text::firstLineNumber("1644465\n"), 1644465u);
  EXPECT_EQ(host_text::firstLineNumber("2\n3\n"), 2u);
  EXPECT_EQ(host_text::firstLineNumber("65536 trailing"), 65536u);
  EXPECT_EQ(host_text::firstLineNumber(""), std::nullopt);
  EXPECT_EQ(host_text::firstLineNumber("\n5"), std::nullopt);
  EXPECT_EQ(host_text::firstLineNumber("none"), std::nullopt);
  EXPECT_EQ(host_text::firstLineNumber("99999999999999999999999"), std::nullopt);
}

TEST(HostText, PortRange) {
  const std::pair<std::int64_t, std::int64_t> defaults{32768, 61000};
  using range = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(host_text::portRange("32768\t60999\n", defaults), (range{32768, 60999}));
  EXPECT_EQ(host_text::portRange("1024 65535", defaults), (range{1024, 65535}));
  EXPECT_EQ(host_text::portRange("40000", defaults), (range{40000, 61000}));
  EXPECT_EQ(host_text::portRange("", defaults), defaults);
  EXPECT_EQ(host_text::portRange("low\thigh", defaults), defaults);
}

TEST(HostText, ProgramName) {
  using namespace std::string_literals;
  EXPECT_EQ(host_text::programName("/opt/zarn/bin/zarnServer\0config.xml\0"s), "zarnServer");
  EXPECT_EQ(host_text::programName("./zarnServer\0"s), "zarnServer");
  EXPECT_EQ(host_text::programName("zarnServer\0--help\0"s), "zarnServer");
  EXPECT_EQ(host_text::programName("/opt/zarn/\0"s), "");
  EXPECT_EQ(host_text::programName(""), "");
}

}  // namespace
