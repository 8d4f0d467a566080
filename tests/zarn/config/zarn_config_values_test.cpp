#include "zarn/config/zarn_config_values.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdint>
#include <string>

#include "zarn/config/config_error_sink.h"
#include "zarn/config/config_xml.h"
#include "zarn/config/convert_value_map.h"
#include "zarn/config/value_map.h"
#include "zarn/config/zarn_config_strftime.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;

constexpr const char* kIntervalUnits =
    "] needs to specify time units.\nAvailable time units:\n\tns = nanoseconds\n\tus = microseconds\n"
    "\tms = milliseconds\n\ts  = seconds\n\tm  = minutes\n\th  = hours\n\td  = days\n\tw  = weeks\n";
constexpr const char* kPercentValues =
    "] needs to specify a valid percent value.\nValid percent values recognized (case-insensitive):\n"
    "\t        1 = 1 percent\n\t       1% = 1 percent\n\t      .01 = 1 percent\n\t     0.01 = 1 percent\n"
    "\t1 percent = 1 percent\n";
constexpr const char* kBooleanValues =
    "] needs to specify a valid boolean value.\nValid boolean values recognized (case-insensitive):\n"
    "\tTrue  = true, yes, enabled\n\tFalse = false, no, disabled\n";

// What a typed value made of `text` (named "X", line 42) holds, and the error it reported ("" for none).
struct value_case {
  const char* text;
  bool valid;
  double value;
  std::string error;
};

template <class Value>
void expectCases(const std::vector<value_case>& cases) {
  for (const value_case& c : cases) {
    config_error_sink sink;
    const Value read(zarn_config_string(c.text, "X", 42));
    EXPECT_EQ(read.valid, c.valid) << c.text;
    EXPECT_EQ(static_cast<double>(read.value), c.value) << c.text;
    EXPECT_EQ(read.state, c.error.empty() ? 0 : 1) << c.text;
    EXPECT_EQ(read.name, "X");
    EXPECT_EQ(read.line, 42);
    if (c.error.empty()) {
      EXPECT_TRUE(sink.errors.empty()) << c.text;
    } else {
      ASSERT_EQ(sink.errors.size(), 1u) << c.text;
      EXPECT_EQ(sink.errors[0], ("X [line 42" + c.error).c_str()) << c.text;
    }
  }
}

TEST(ConfigValuesTest, Intervals) {
  expectCases<zarn_config_interval>({
      {"100ms", true, 100000000.0, ""},
      {"100", false, 0, kIntervalUnits},
      {"10min", true, 10000000.0, ""},
      {"1.5s", true, 1500000000.0, ""},
      {"2M", true, 120000000000.0, ""},
      {"-5s", false, 0, kIntervalUnits},
      {"213503d", true, 18446659200000000000.0, ""},
      {"99999999999w", true, 18446744073709551615.0, ""},
      {"", false, 0, ""},
  });
}

TEST(ConfigValuesTest, Bytes) {
  expectCases<zarn_config_bytes>({
      {"128KB", true, 131072.0, ""},
      {"1.5GB", true, 1610612736.0, ""},
      {"10 mb", true, 10485760.0, ""},
      {"0", true, 0, ""},
      {"100B", false, 0, "] is an invalid value specifying bytes."},
      {"99999999T", true, 18446744073709551615.0, ""},
  });
}

TEST(ConfigValuesTest, Percents) {
  expectCases<zarn_config_percent>({
      {"1%", true, 0.01, ""},
      {"1 percent", true, 0.01, ""},
      {"1", true, 0.01, ""},
      {".01", true, 0.01, ""},
      {"150", true, 1.5, ""},
      {"-5", true, -5.0, ""},
      {"5 pct", false, 0, kPercentValues},
  });
}

TEST(ConfigValuesTest, UnsignedAndOctal) {
  expectCases<zarn_config_unsigned>({
      {"+42", true, 42.0, ""},
      {"42.0", false, 0, "] is an invalid unsigned numeric value."},
      {"-1", false, 0, "] is an invalid unsigned numeric value."},
      {"0x10", false, 0, "] is an invalid unsigned numeric value."},
      {"18446744073709551616", false, 0, "] is an invalid unsigned numeric value."},
  });
  expectCases<zarn_config_octal>({
      {"0644", true, 420.0, ""},
      {"9", true, 0, ""},
      {"7777777777777777777777777", false, 0, "] is an invalid octal numeric value."},
  });
}

TEST(ConfigValuesTest, Booleans) {
  const struct {
    const char* text;
    bool valid;
    bool value;
    bool error;
  } cases[] = {{"Enabled", true, true, false},   {"yes", true, true, false}, {"0", true, false, false},
               {"DISABLED", true, false, false}, {"on", false, false, true}, {"", false, false, false}};
  for (const auto& c : cases) {
    config_error_sink sink;
    const zarn_config_boolean read(zarn_config_string(c.text, "Flag", 7));
    EXPECT_EQ(read._isValid, c.valid) << c.text;
    EXPECT_EQ(read._value, c.value) << c.text;
    EXPECT_EQ(sink.errors, c.error ? std::vector<zarn_string>{(std::string("Flag [line 7") + kBooleanValues).c_str()}
                                   : std::vector<zarn_string>{})
        << c.text;
  }
}

TEST(ConfigValuesTest, ElementTextKeepsItsNameLineAndWhetherItWasGiven) {
  const std::string text =
      "<R>\n<Empty/>\n<Blank>  \n </Blank>\n<Mixed> a<!-- c --><![CDATA[b ]]><Deep>x</Deep> </Mixed>\n</R>";
  zarn::_zarn_config_detail::xml_parse_error rejected;
  xmlDocPtr document = zarn::_zarn_config_detail::parseXml(text.data(), text.size(),
                                                           zarn::_zarn_config_detail::text_origin::outside, rejected);
  ASSERT_NE(document, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(document);
  xmlNodePtr empty = xmlFirstElementChild(root);
  xmlNodePtr blank = xmlNextElementSibling(empty);
  xmlNodePtr mixed = xmlNextElementSibling(blank);

  const zarn_config_string fromEmpty(empty);
  EXPECT_FALSE(fromEmpty.set);
  EXPECT_EQ(fromEmpty.line, 2);
  const zarn_config_string fromBlank(blank);
  EXPECT_TRUE(fromBlank.set);
  EXPECT_EQ(fromBlank.value, "");
  EXPECT_EQ(fromBlank.name, "Blank");
  EXPECT_FALSE(zarn_config_interval(fromBlank).valid);
  EXPECT_EQ(zarn_config_interval(fromBlank).state, 0);
  const zarn_config_string fromMixed(mixed);
  EXPECT_EQ(fromMixed.value, "ab");
  EXPECT_EQ(fromMixed.line, 5);
  const zarn_config_string fromNothing(nullptr);
  EXPECT_FALSE(fromNothing.set);
  EXPECT_EQ(fromNothing.line, 0);
  xmlFreeDoc(document);
}

TEST(ConfigValuesTest, TimePatternsExpandWithLocalTime) {
  EXPECT_EQ(strftime("/logs/static"), "/logs/static");
  EXPECT_EQ(strftime("%Y").size(), 4u);
  EXPECT_EQ(strftime(""), "");
  EXPECT_EQ(strftime("%p").size() <= 2u, true);
}

TEST(ConfigValueMapTest, LookupsReturnTheFirstOccurrenceAndRecordWhatWasAsked) {
  value_map map;
  map.add("Name", zarn_config_string("first", "Name", 3));
  map.add("Name", zarn_config_string("second", "Name", 4));
  map.add("name", zarn_config_string("lower", "name", 5));
  EXPECT_EQ(map["Name"].value, "first");
  EXPECT_EQ(map["name"].value, "lower");
  const zarn_config_string absent = map["Missing"];
  EXPECT_FALSE(absent.set);
  EXPECT_EQ(absent.line, 0);
  EXPECT_EQ(absent.name, "");
  const value_map copy = map;
  EXPECT_EQ(copy.foundNames(), (config_name_set{"Name", "name"}));
  EXPECT_EQ(copy.absentNames(), (config_name_set{"Missing"}));

  bex::target_settings options{{"stale", bex::friendly_value("x")}};
  convertValueMap(map, options);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options.at("Name").text(), "first");
  EXPECT_EQ(options.at("name").text(), "lower");
}

}  // namespace
