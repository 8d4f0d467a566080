#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/value_map.h"
#include "zarn/config/zarn_config_node.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::test_document;

constexpr const char* kIntervalHelp =
    " needs to specify time units.\nAvailable time units:\n\tns = nanoseconds\n\tus = microseconds\n"
    "\tms = milliseconds\n\ts  = seconds\n\tm  = minutes\n\th  = hours\n\td  = days\n\tw  = weeks\n";

// A TransactionLog element whose children are given as XML, read inside an error sink.
class ValueMapReadersTest : public ::testing::Test {
 protected:
  zarn_config_node element(const std::string& children) {
    _document = std::make_unique<test_document>("<TransactionLog>\n" + children + "\n</TransactionLog>");
    return zarn_config_node(_document->root());
  }

  config_error_sink sink;

 private:
  std::unique_ptr<test_document> _document;
};

TEST_F(ValueMapReadersTest, AStringIsDefaultedOnlyWhenItsChildIsAbsentOrEmpty) {
  zarn_config_node node = element("<Blank> </Blank><Empty/><Given>x</Given>");
  zarn_config_string blank = node.values["Blank"];
  zarn_config_string empty = node.values["Empty"];
  zarn_config_string given = node.values["Given"];
  zarn_config_string missing = node.values["Missing"];
  node.values.getString("Blank", blank, "d1");
  node.values.getString("Empty", empty, " d2 ");
  node.values.getString("Given", given, "d3");
  node.values.getString("Missing", missing, "d4");

  EXPECT_EQ(blank.value, "");
  EXPECT_TRUE(blank.set);
  EXPECT_EQ(blank.line, 2);
  EXPECT_EQ(empty.value, "d2");
  EXPECT_EQ(empty.name, "unknown");
  EXPECT_EQ(empty.line, 0);
  EXPECT_TRUE(empty.set);
  EXPECT_EQ(given.value, "x");
  EXPECT_EQ(missing.value, "d4");
  // The default follows the document's entry, so a lookup finds the document's first.
  EXPECT_EQ(node.values["Empty"].value, "");
  EXPECT_EQ(node.values.entries().count("Empty"), 2u);
  EXPECT_EQ(node.values["Missing"].value, "d4");
  EXPECT_EQ(node.values["Missing"].name, "unknown");
  EXPECT_EQ(node.values.entries().count("Given"), 1u);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(ValueMapReadersTest, ATypedValueIsDefaultedWhenItsTextIsEmptyOrDoesNotRead) {
  zarn_config_node node = element("<FlushInterval> </FlushInterval><BadInterval>5x</BadInterval>");
  zarn_config_interval blank;
  zarn_config_interval bad;
  node.values.getInterval("FlushInterval", blank, "100ms");
  node.values.getInterval("BadInterval", bad, "1s");
  EXPECT_EQ(blank.value, 100000000u);
  EXPECT_TRUE(blank.valid);
  EXPECT_EQ(blank.name, "unknown");
  EXPECT_EQ(blank.line, 0);
  EXPECT_EQ(bad.value, 1000000000u);
  EXPECT_EQ(sink.errors, std::vector<zarn_string>{zarn_string("BadInterval [line 2]") + kIntervalHelp});
  EXPECT_EQ(node.values["BadInterval"].value, "5x");
  EXPECT_EQ(node.values.entries().count("BadInterval"), 2u);
}

TEST_F(ValueMapReadersTest, EachTypedReaderKeepsAReadableChildAndDefaultsTheRest) {
  zarn_config_node node = element(
      "<Bytes>2k</Bytes><BadBytes>2q</BadBytes><Count>7</Count><BadCount>-7</BadCount>"
      "<Share>25%</Share><BadShare>5 pct</BadShare><Flag>no</Flag><BadFlag>on</BadFlag>");
  auto bytes = zarn_config_bytes(node.values["Bytes"]);
  zarn_config_bytes badBytes;
  auto count = zarn_config_unsigned(node.values["Count"]);
  zarn_config_unsigned badCount;
  auto share = zarn_config_percent(node.values["Share"]);
  zarn_config_percent badShare;
  auto flag = zarn_config_boolean(node.values["Flag"]);
  zarn_config_boolean badFlag;
  node.values.getBytes("Bytes", bytes, "1k");
  node.values.getBytes("BadBytes", badBytes, "1k");
  node.values.getUnsigned("Count", count, "3");
  node.values.getUnsigned("BadCount", badCount, "3");
  node.values.getPercent("Share", share, "50%");
  node.values.getPercent("BadShare", badShare, "50%");
  node.values.getBoolean("Flag", flag, "true");
  node.values.getBoolean("BadFlag", badFlag, "true");

  EXPECT_EQ(bytes.value, 2048u);
  EXPECT_EQ(bytes.line, 2);
  EXPECT_EQ(badBytes.value, 1024u);
  EXPECT_EQ(count.value, 7u);
  EXPECT_EQ(badCount.value, 3u);
  EXPECT_DOUBLE_EQ(share.value, 0.25);
  EXPECT_DOUBLE_EQ(badShare.value, 0.5);
  EXPECT_FALSE(flag._value);
  EXPECT_TRUE(badFlag._value);
  EXPECT_TRUE(badFlag._isValid);
  EXPECT_EQ(badFlag.name, "unknown");
  ASSERT_EQ(sink.errors.size(), 4u);
  EXPECT_EQ(sink.errors[0], "BadBytes [line 2] is an invalid value specifying bytes.");
  EXPECT_EQ(sink.errors[1], "BadCount [line 2] is an invalid unsigned numeric value.");
  EXPECT_EQ(std::string(sink.errors[2].c_str()).rfind("BadShare [line 2] needs to specify a valid percent value.", 0),
            0u);
  EXPECT_EQ(std::string(sink.errors[3].c_str()).rfind("BadFlag [line 2] needs to specify a valid boolean value.", 0),
            0u);
}

TEST_F(ValueMapReadersTest, AValueBelowItsMinimumIsResetWithAWarningNamingItsLocation) {
  zarn_config_node node = element("<FlushInterval>0ns</FlushInterval>");
  auto flush = zarn_config_interval(node.values["FlushInterval"]);
  node.values.getInterval("FlushInterval", flush, "100ms");
  node.values.enforceMinimumInterval("FlushInterval", flush, "1us");
  node.values.enforceMaximumInterval("FlushInterval", flush, "1s");
  EXPECT_EQ(flush.value, 1000u);
  EXPECT_EQ(flush.line, 0);
  EXPECT_EQ(flush.name, "unknown");
  EXPECT_EQ(sink.warnings,
            std::vector<zarn_string>{
                "TransactionLog.FlushInterval on line 2 was reset to 1us to meet the minimum requirement."});
  EXPECT_EQ(node.values.entries().count("FlushInterval"), 2u);
  EXPECT_EQ(node.values["FlushInterval"].value, "0ns");
}

TEST_F(ValueMapReadersTest, ADefaultOutsideItsLimitsIsDefaultedWithoutALocation) {
  zarn_config_node node = element("<Other>1</Other>");
  zarn_config_interval flush;
  node.values.getInterval("FlushInterval", flush, "10ns");
  node.values.enforceMinimumInterval("FlushInterval", flush, "1us");
  EXPECT_EQ(flush.value, 1000u);
  EXPECT_EQ(sink.warnings, std::vector<zarn_string>{
                               "TransactionLog.FlushInterval was defaulted to 1us to meet the minimum requirement."});
}

TEST_F(ValueMapReadersTest, AfterAResetAFurtherLimitThatActsSaysDefaulted) {
  zarn_config_node node = element("<Timeout>7s</Timeout>");
  auto timeout = zarn_config_interval(node.values["Timeout"]);
  node.values.enforceMinimumInterval("Timeout", timeout, "10s");
  node.values.enforceMaximumInterval("Timeout", timeout, "5s");
  EXPECT_EQ(timeout.value, 5000000000u);
  EXPECT_EQ(sink.warnings, (std::vector<zarn_string>{
                               "TransactionLog.Timeout on line 2 was reset to 10s to meet the minimum requirement.",
                               "TransactionLog.Timeout was defaulted to 5s to meet the maximum threshold."}));
}

TEST_F(ValueMapReadersTest, LimitsOfEachTypeActOnlyStrictlyOutsideTheirBound) {
  zarn_config_node node =
      element("<Bytes>1k</Bytes><Count>9</Count><Share>0.5</Share><Big>5</Big><Small>5</Small><Gone>x</Gone>");
  auto bytes = zarn_config_bytes(node.values["Bytes"]);
  auto count = zarn_config_unsigned(node.values["Count"]);
  auto share = zarn_config_percent(node.values["Share"]);
  auto big = zarn_config_unsigned(node.values["Big"]);
  auto small = zarn_config_unsigned(node.values["Small"]);
  zarn_config_unsigned missing;
  node.values.enforceMinimumBytes("Bytes", bytes, "1024");
  node.values.enforceMaximumBytes("Bytes", bytes, "1000");
  node.values.enforceMaximumUnsigned("Count", count, "9");
  node.values.enforceMinimumUnsigned("Count", count, "10");
  node.values.enforceMinimumPercent("Share", share, "60%");
  node.values.enforceMaximumPercent("Share", share, "50%");
  node.values.enforceMaximumUnsigned("Big", big, "4");
  node.values.enforceMinimumUnsigned("Small", small, "5");
  node.values.enforceMinimumUnsigned("Missing", missing, "5");
  EXPECT_EQ(bytes.value, 1000u);
  EXPECT_EQ(count.value, 10u);
  EXPECT_DOUBLE_EQ(share.value, 0.6);
  EXPECT_EQ(big.value, 4u);
  EXPECT_EQ(small.value, 5u);
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(sink.warnings, (std::vector<zarn_string>{
                               "TransactionLog.Bytes on line 2 was reset to 1000 to meet the maximum threshold.",
                               "TransactionLog.Count on line 2 was reset to 10 to meet the minimum requirement.",
                               "TransactionLog.Share on line 2 was reset to 60% to meet the minimum requirement.",
                               "TransactionLog.Big on line 2 was reset to 4 to meet the maximum threshold.",
                           }));
}

TEST_F(ValueMapReadersTest, TheGlobalMinimumAndAnUnnamedElementHaveTheirOwnTexts) {
  value_map root;
  root.add("MessageMemoryLimit", zarn_config_string("1k", "MessageMemoryLimit", 4));
  root.add("Other", zarn_config_string("1", "Other", 5));
  auto limit = zarn_config_bytes(root["MessageMemoryLimit"]);
  auto other = zarn_config_unsigned(root["Other"]);
  root.enforceGlobalMinimumBytes("MessageMemoryLimit", limit, "64MB");
  root.enforceMinimumUnsigned("Other", other, "2");
  EXPECT_EQ(limit.value, 64u * 1024 * 1024);
  EXPECT_EQ(sink.warnings,
            (std::vector<zarn_string>{"Global MessageMemoryLimit was reset to 64MB to meet the minimum requirement.",
                                      "Other on line 5 was reset to 2 to meet the minimum requirement."}));
}

TEST_F(ValueMapReadersTest, WithValidationDisabledNoLimitActs) {
  zarn_config_node node = element("<FlushInterval>0ns</FlushInterval>");
  auto flush = zarn_config_interval(node.values["FlushInterval"]);
  {
    const zarn_config_test::scoped_validation_disabled disabled;
    node.values.enforceMinimumInterval("FlushInterval", flush, "1us");
  }
  EXPECT_EQ(flush.value, 0u);
  EXPECT_EQ(flush.line, 2);
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_EQ(node.values.entries().count("FlushInterval"), 1u);
}

}  // namespace
