#include "zarn/expression/zarn_expression_parser.h"

#include <gtest/gtest.h>

#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_expression_parser;
using zarn::zarn_string;

// The configured message types are json and xml.
class TopicTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zarn::zarn_config::init();
    zarn::zarn_config_data::global().messageTypes = {{"json", "json"}, {"xml", "xml"}};
  }
  void TearDown() override { zarn::zarn_config::terminate(); }
};

TEST_F(TopicTextTest, SetTopicAndKeySplitsAtTheFirstSeparator) {
  const struct {
    const char* text;
    std::size_t result;
    const char* topic;
    const char* key;
  } cases[] = {
      {"orders./id", 6, "orders", "/id"},   {" [orders]./id\t", 8, "orders", "/id"},
      {"[a/b]./c", 5, "a/b", "/c"},         {"orders.[/order id]", 6, "orders", "/order id"},
      {"abc.[/x]", 3, "abc", "/x"},         {"ab.[/x]", 0, "(unset)", "ab.[/x]"},
      {"./id", 0, "(unset)", "(unset)"},    {"/id", zarn_string::npos, "(unset)", "/id"},
      {"[].[/x]", 0, "(unset)", "[].[/x]"}, {"[]./x", 2, "", "/x"},
      {"abx].[/y]", 4, "abx]", "/y"},
  };
  for (const auto& c : cases) {
    zarn_string topic = "(unset)";
    zarn_string key = "(unset)";
    EXPECT_EQ(zarn_expression_parser::setTopicAndKey(c.text, topic, key), c.result) << c.text;
    EXPECT_EQ(topic, c.topic) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
  }
}

TEST_F(TopicTextTest, ATopicKeyExpressionMayNameAConfiguredMessageType) {
  const struct {
    const char* text;
    bool result;
    const char* type;
    const char* topic;
    const char* key;
  } cases[] = {
      {"[json].orders./id", true, "json", "orders", "/id"},
      {"[json].[orders].[/a b]", true, "json", "orders", "/a b"},
      {"[json]./a", true, "json", "json", "/a"},
      {"[json]-orders./id", false, "json", "", ""},
      {"[JSON].orders./id", true, "", "[JSON].orders", "/id"},
      {"orders./id", true, "", "orders", "/id"},
      {"./id", false, "", "", ""},
  };
  for (const auto& c : cases) {
    zarn_string type;
    zarn_string topic;
    zarn_string key;
    EXPECT_EQ(zarn_expression_parser::parseTopicKeyExpression(c.text, type, topic, key), c.result) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(topic, c.topic) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
  }
}

TEST_F(TopicTextTest, ATopicTextMayNameAConfiguredMessageType) {
  const struct {
    const char* text;
    const char* type;
    const char* topic;
  } cases[] = {
      {"  [json].[orders]  ", "json", "orders"},
      {"[json]", "json", "(unset)"},
      {"json", "", "json"},
      {"[xml].[a]", "xml", "a"},
  };
  for (const auto& c : cases) {
    zarn_string type;
    zarn_string topic = "(unset)";
    zarn_expression_parser::parseTopic(c.text, type, topic);
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(topic, c.topic) << c.text;
  }
}

}  // namespace
