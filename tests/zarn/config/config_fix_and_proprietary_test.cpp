#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_element_fixture.h"
#include "config_test_support.h"
#include "zarn/config/config_fix.h"
#include "zarn/config/config_proprietary.h"

namespace {

using zarn::zarn_config::tFIX;
using zarn::zarn_config::tZARNProprietary;
using Strings = std::vector<std::string>;

class FixAndProprietaryTest : public zarn_config_test::ElementTest {};

std::string obsoleteSection(const std::string& location, int field, int header, int message) {
  return "There is no longer a global FIX configuration.\nPlease remove the FIX section on " + location +
         " and add the separators directly to the MessageType. Example:\n   <MessageTypes>\n      <MessageType>\n"
         "         <Name>fix</Name>\n         <Type>fix</Type>\n         <Module>fix</Module>\n"
         "         <FieldSeparator>" +
         std::to_string(field) + "</FieldSeparator>\n         <HeaderSeparator>" + std::to_string(header) +
         "</HeaderSeparator>\n         <MessageSeparator>" + std::to_string(message) +
         "</MessageSeparator>\n      </MessageType>\n   </MessageTypes>\n";
}

TEST_F(FixAndProprietaryTest, WithoutAFixSectionTheSeparatorsAreDefaultedSilently) {
  const tFIX fix(nullptr);
  EXPECT_EQ(fix.FieldSeparator.value, 1u);
  EXPECT_EQ(fix.HeaderSeparator.value, 2u);
  EXPECT_EQ(fix.MessageSeparator.value, 3u);
  EXPECT_EQ(fix.values["MessageSeparator"].value, "3");
  EXPECT_EQ(takeErrors(), Strings{});
  EXPECT_EQ(takeWarnings(), Strings{});
}

TEST_F(FixAndProprietaryTest, AFixSectionIsAnErrorShowingTheSeparatorsToMove) {
  build<tFIX>("<FIX/>");
  EXPECT_EQ(takeErrors(), Strings{obsoleteSection("line 1", 1, 2, 3)});

  const tFIX fix = build<tFIX>(
      "<FIX>\n<FieldSeparator>300</FieldSeparator>\n<HeaderSeparator>9</HeaderSeparator>\n"
      "<MessageSeparator>x</MessageSeparator></FIX>");
  EXPECT_EQ(fix.FieldSeparator.value, 255u);
  EXPECT_EQ(fix.HeaderSeparator.value, 9u);
  EXPECT_EQ(fix.MessageSeparator.value, 3u);
  EXPECT_EQ(takeWarnings(), Strings{"FIX.FieldSeparator on line 2 was reset to 255 to meet the maximum threshold."});
  const Strings errors = takeErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "MessageSeparator [line 4] is an invalid unsigned numeric value.");
  EXPECT_EQ(errors.back(), obsoleteSection("line 1", 255, 9, 3));
}

TEST_F(FixAndProprietaryTest, AFixSectionIsReportedAlsoWithValidationDisabled) {
  const zarn_config_test::scoped_validation_disabled disabled;
  const tFIX fix = build<tFIX>("<FIX><FieldSeparator>300</FieldSeparator></FIX>");
  EXPECT_EQ(fix.FieldSeparator.value, 300u);
  EXPECT_EQ(takeWarnings(), Strings{});
  EXPECT_EQ(takeErrors(), Strings{obsoleteSection("line 1", 300, 2, 3)});
}

TEST_F(FixAndProprietaryTest, TheProprietaryValuesAreReadWithoutDefaults) {
  const tZARNProprietary absent(nullptr);
  EXPECT_FALSE(absent.LogonVersion.valid);
  EXPECT_FALSE(absent.ZARNVersion.set);
  EXPECT_TRUE(absent.values.entries().empty());

  const tZARNProprietary given = build<tZARNProprietary>(
      "<ZARNProprietary><LogonVersion>14</LogonVersion><ZARNVersion> 5.3.4 </ZARNVersion></ZARNProprietary>");
  EXPECT_EQ(given.LogonVersion.value, 14u);
  EXPECT_TRUE(given.LogonVersion.valid);
  EXPECT_EQ(given.ZARNVersion.value, "5.3.4");

  build<tZARNProprietary>("<ZARNProprietary><LogonVersion>new</LogonVersion></ZARNProprietary>");
  EXPECT_EQ(takeErrors(), Strings{"LogonVersion [line 1] is an invalid unsigned numeric value."});
}

}  // namespace
