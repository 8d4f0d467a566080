#include "zarn/config/config_logging_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_element_fixture.h"
#include "config_test_document.h"
#include "config_test_support.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace {

using zarn::zarn_config::tLoggingTarget;
using Strings = std::vector<std::string>;

class LoggingTargetTest : public zarn_config_test::ElementTest {};

const std::string kLevels = "[none,developer,trace,debug,stats,info,warning,error,critical,emergency].";

struct target_case {
  const char* children;
  Strings errors;
  Strings warnings;
};

TEST_F(LoggingTargetTest, ChecksTheProtocolTheLevelsAndAGzipFileName) {
  const target_case cases[] = {
      {"<Protocol>file</Protocol><Level>info</Level><FileName>a.log</FileName>", {}, {}},
      {"<Level>info</Level>", {"Target on line 1 needs to specify a Protocol."}, {}},
      {"<Protocol>none</Protocol>", {"Target.Protocol on line 2 must be one of [stdout,stderr,file,gzip,syslog]."}, {}},
      {"<Protocol>Stdout</Protocol>",
       {"Target.Protocol on line 2 must be one of [stdout,stderr,file,gzip,syslog]."},
       {}},
      {"<Protocol>stderr</Protocol><Level>none</Level>", {}, {}},
      {"<Protocol>stderr</Protocol><Level>Info</Level>", {"Target.Level on line 2 must be one of " + kLevels}, {}},
      {"<Protocol>syslog</Protocol><Levels>info,error</Levels>", {}, {}},
      {"<Protocol>syslog</Protocol><Levels>info,verbose,,error</Levels>",
       {"Target.Levels on line 2 must be one or more of " + kLevels,
        "Target.Levels on line 2 must be one or more of " + kLevels},
       {}},
      {"<Protocol>gzip</Protocol><FileName>server.log</FileName>",
       {},
       {"Target.FileName on line 2 is using Protocol gzip and FileName server.log which does not end in '.gz'"}},
      {"<Protocol>gzip</Protocol><FileName>archive.GZ</FileName>",
       {},
       {"Target.FileName on line 2 is using Protocol gzip and FileName archive.GZ which does not end in '.gz'"}},
      {"<Protocol>gzip</Protocol><FileName>gz</FileName>",
       {},
       {"Target.FileName on line 2 is using Protocol gzip and FileName gz which does not end in '.gz'"}},
      {"<Protocol>gzip</Protocol><FileName>server.log.gz</FileName>", {}, {}},
      {"<Protocol>gzip</Protocol><FileName>log-%Y%m%d.gz</FileName>", {}, {}},
      {"<Protocol>file</Protocol><FileName>server.log</FileName>", {}, {}},
  };
  for (const target_case& c : cases) {
    const tLoggingTarget target = build<tLoggingTarget>(std::string("<Target>\n") + c.children + "</Target>");
    EXPECT_EQ(takeErrors(), c.errors) << c.children;
    EXPECT_EQ(takeWarnings(), c.warnings) << c.children;
  }
}

TEST_F(LoggingTargetTest, KeepsTheTextsAndHandsEveryChildOnThroughTheValueMap) {
  const tLoggingTarget target = build<tLoggingTarget>(
      "<Target><Protocol> file </Protocol><Levels>info,error</Levels><FileName>a.log</FileName>"
      "<RotationThreshold>2GB</RotationThreshold></Target>");
  EXPECT_EQ(target.Protocol.value, "file");
  EXPECT_EQ(target.Levels.value, "info,error");
  EXPECT_FALSE(target.Level.set);
  EXPECT_EQ(target.values["RotationThreshold"].value, "2GB");
  EXPECT_EQ(target.values.entries().size(), 4u);
}

TEST_F(LoggingTargetTest, OnlyTheMissingProtocolIsReportedWithValidationDisabled) {
  const zarn_config_test::scoped_validation_disabled disabled;
  build<tLoggingTarget>("<Target><Protocol>none</Protocol><Level>loud</Level><FileName>x</FileName></Target>");
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{});
  build<tLoggingTarget>("<Target><Level>info</Level></Target>");
  EXPECT_EQ(takeErrors(), Strings{"Target on line 1 needs to specify a Protocol."});
}

TEST_F(LoggingTargetTest, TheListHoldsOneTargetPerElementInDocumentOrder) {
  const zarn_config_test::test_document none("<ZARNConfig><Logging/></ZARNConfig>");
  EXPECT_TRUE(
      zarn::zarn_config::zarn_config_node_vector<tLoggingTarget>(none.get(), "/ZARNConfig/Logging/Target").empty());
  const zarn_config_test::test_document two(
      "<ZARNConfig><Logging><Target><Protocol>stdout</Protocol></Target>"
      "<Target><Protocol>syslog</Protocol></Target></Logging></ZARNConfig>");
  const zarn::zarn_config::zarn_config_node_vector<tLoggingTarget> targets(two.get(), "/ZARNConfig/Logging/Target");
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].Protocol.value, "stdout");
  EXPECT_EQ(targets[1].Protocol.value, "syslog");
}

}  // namespace
