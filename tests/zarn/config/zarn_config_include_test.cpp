#include <gtest/gtest.h>

#include <string>

#include "config_test_support.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace {

namespace zarn_config = zarn::zarn_config;
using ConfigIncludeTest = zarn_config_test::GlobalConfigTest;

// The printed line (from 1) of the first occurrence of `text` in the loaded configuration.
std::uint64_t printedLine(const std::string& text) {
  const std::string printed = zarn_config::asString().c_str();
  const std::size_t at = printed.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return 1 + static_cast<std::uint64_t>(std::count(printed.begin(), printed.begin() + at, '\n'));
}

TEST_F(ConfigIncludeTest, MatchingFilesAreInsertedInSortedOrderAndLocatedByTheirOwnLines) {
  files.write("sub/b.xml", "<B>2</B>\n");
  files.write("sub/a.xml", "<A>1</A>\n<A2>${CFG_TEST_INCLUDED}</A2>\n");
  files.write("sub/c.xml", "<C>3</C>\n");
  env.set("CFG_TEST_INCLUDED", "expanded");
  const std::string err = startWith(
      "<?xml version=\"1.0\"?>\n<ZARNConfig>\n<Include file=\"sub/*.xml\">ignored.xml</Include>\n<Tail/>\n"
      "</ZARNConfig>\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(zarn_config::asTrimmedString(),
            "<ZARNConfig>\n<A>1</A>\n<A2>expanded</A2>\n<B>2</B>\n<C>3</C>\n\n<Tail/>\n</ZARNConfig>\n");
  EXPECT_EQ(zarn_config::getConfigLocation(printedLine("<A2>")), "sub/a.xml line 2");
  EXPECT_EQ(zarn_config::getConfigLocation(printedLine("<C>")), "sub/c.xml line 1");
  EXPECT_EQ(zarn_config::getConfigLocation(printedLine("<Tail/>")), "config.xml line 4");
}

TEST_F(ConfigIncludeTest, AnUnmatchedPatternIsReportedOnceAfterTheReadingAndTheElementStays) {
  const std::string err =
      startWith("<ZARNConfig>\n<Include> none.xml </Include>\n<Name>${CFG_TEST_NAME}</Name>\n</ZARNConfig>\n");
  EXPECT_EQ(err,
            "Error: An empty environment variable 'CFG_TEST_NAME' was used in the config.\n\n"
            "Error: No match found for Include element on config.xml line 2 ' none.xml ' in " +
                files.root() + ".\n");
  EXPECT_NE(std::string(zarn_config::asString().c_str()).find("<Include> none.xml </Include>"), std::string::npos);
}

TEST_F(ConfigIncludeTest, AFileThatIncludesItselfIsReportedAtOnce) {
  files.write("loop/a.xml", "<A/>\n<Include file=\"loop/b.xml\"/>\n");
  files.write("loop/b.xml", "<B/>\n<Include file=\"loop/a.xml\"/>\n");
  const std::string err =
      startWith("<ZARNConfig>\n<Include file=\"loop/a.xml\"/>\n<Include file=\"config.xml\"/>\n</ZARNConfig>\n");
  EXPECT_EQ(err, "Error: The ZARN configuration has exceeded the cycle detection threshold 5MB\n");
  EXPECT_EQ(zarn_config::errorCount(), 1u);
}

TEST_F(ConfigIncludeTest, CommentsMarkIncludedContentAsConfigured) {
  files.write("a.xml", "<A/>");
  files.write("b.xml", "<B/>");
  files.write("empty.xml", "");
  startWith(
      "<ZARNConfig>\n<ConfigIncludeCommentDefault>true</ConfigIncludeCommentDefault>\n"
      "<Include file=\"a.xml\" comment=\"false\"/>\n<Include file=\"b.xml\"/>\n<Include file=\"empty.xml\" "
      "comment=\"no\"/>\n"
      "</ZARNConfig>\n");
  EXPECT_EQ(zarn_config::asTrimmedString(),
            "<ZARNConfig>\n<ConfigIncludeCommentDefault>true</ConfigIncludeCommentDefault>\n<A/>\n"
            "<!--Start <Include file=\"b.xml\"/>--><B/><!--End <Include file=\"b.xml\"/>-->\n\n</ZARNConfig>\n");
}

TEST_F(ConfigIncludeTest, AMalformedIncludeFileIsReportedAndTheElementStays) {
  const std::string broken = files.write("broken.xml", "<Open>\n");
  const std::string err = startWith("<ZARNConfig>\n<Include file=\"broken.xml\"/>\n</ZARNConfig>\n");
  EXPECT_EQ(err.rfind("Error: Unable to parse the contents of include file '" + broken + "': ", 0), 0u) << err;
  EXPECT_NE(std::string(zarn_config::asString().c_str()).find("<Include file=\"broken.xml\"/>"), std::string::npos);
}

TEST_F(ConfigIncludeTest, ATextFromOutsideKeepsItsIncludeElements) {
  files.write("secret.xml", "<Secret/>");
  zarn_config::g_isGlobalInit = false;
  zarn_config::config_error_sink sink;
  zarn::zarn_config_data peer;
  ASSERT_TRUE(peer.parse(("<ZARNConfig><Include file=\"" + files.root() + "/secret.xml\"/></ZARNConfig>").c_str()));
  EXPECT_EQ(std::string(peer.asString().c_str()).find("<Secret/>"), std::string::npos);
  zarn_config::g_isGlobalInit = true;
}

using ConfigIncludeDeathTest = zarn_config_test::GlobalConfigTest;

TEST_F(ConfigIncludeDeathTest, AnIncludeWithoutAPathEndsStartInEveryMode) {
  const std::string path = files.write("config.xml", "<ZARNConfig>\n<Include/>\n</ZARNConfig>\n");
  EXPECT_EXIT(zarn_config::start(path.c_str(), false), ::testing::ExitedWithCode(1),
              "^Error: Include element on config.xml line 2 requires a path value or 'file' attribute\\.\n$");
}

}  // namespace
