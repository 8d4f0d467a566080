#include "zarn/config/zarn_config_data.h"

#include <gtest/gtest.h>

#include "config_test_support.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/config_topic_identity.h"

namespace {

using zarn::zarn_config_data;
namespace zarn_config = zarn::zarn_config;
namespace detail = zarn::_zarn_config_detail;

TEST(ConfigDataTest, ANewInstanceIsEmptyAndHoldsNoText) {
  const zarn_config_data data;
  EXPECT_FALSE(data.isValid());
  EXPECT_EQ(data.asString(), "");
  EXPECT_FALSE(data.Name.set);
  EXPECT_FALSE(data.ConfigValidation._isValid);
  EXPECT_FALSE(data.MessageMemoryLimit.valid);
  EXPECT_EQ(data.MessageMemoryLimit.state, 0);
  EXPECT_TRUE(data.validMessageTypes.empty());
  EXPECT_EQ(data.impl, nullptr);
}

TEST(ConfigDataTest, MessageTypesAreMatchedExactly) {
  zarn_config_data data;
  data.validMessageTypes.insert("json");
  EXPECT_TRUE(data.isValidMessageType("json"));
  EXPECT_FALSE(data.isValidMessageType("JSON"));
  EXPECT_FALSE(data.isValidMessageType("jso"));
}

TEST(ConfigDataTest, AParsedPeerConfigurationKeepsItsImplementationAndText) {
  zarn_config::config_error_sink sink;
  zarn_config_data peer;
  ASSERT_TRUE(peer.parse("<ZARNConfig><Name>peer</Name></ZARNConfig>"));
  EXPECT_TRUE(peer.isValid());
  EXPECT_NE(std::string(peer.asString().c_str()).find("<Name>peer</Name>"), std::string::npos);
  ASSERT_TRUE(peer.parse("<ZARNConfig><Name>again</Name></ZARNConfig>"));
  EXPECT_NE(std::string(peer.asString().c_str()).find("again"), std::string::npos);
}

TEST(ConfigDataTest, StatisticsTopicsAreKnownOnlyWhileValidating) {
  EXPECT_TRUE(detail::isStatisticsTopic("/ZARN/SOWStats"));
  EXPECT_TRUE(detail::isStatisticsTopic("/ZARN/ClientStatus"));
  EXPECT_FALSE(detail::isStatisticsTopic("/ZARN/sowstats"));
  zarn_config::disableValidation();
  EXPECT_FALSE(detail::isStatisticsTopic("/ZARN/SOWStats"));
  zarn_config::config_error_sink sink;
  zarn_config_data().parse("<ZARNConfig/>");  // the parse ends the thread's disabled validation
  EXPECT_TRUE(detail::isStatisticsTopic("/ZARN/SOWStats"));
}

TEST(ConfigDataTest, TopicsAreTheSameUpToLeadingSlashesAndWithTheSameMessageType) {
  const auto element = [](const char* topic, const char* type) {
    zarn_config::value_map values;
    if (topic != nullptr) values.add("Topic", zarn_config::zarn_config_string(topic, "Topic", 1));
    if (type != nullptr) values.add("MessageType", zarn_config::zarn_config_string(type, "MessageType", 2));
    return values;
  };
  const struct {
    const char* topicA;
    const char* typeA;
    const char* topicB;
    const char* typeB;
    bool same;
  } cases[] = {
      {"//orders", "json", "orders", "json", true},  {"orders", "json", "orders", "xml", false},
      {"orders", nullptr, "/orders", nullptr, true}, {nullptr, "json", "/", "json", true},
      {"orders", "json", "orders/", "json", false},
  };
  for (const auto& c : cases) {
    const zarn_config::value_map a = element(c.topicA, c.typeA);
    const zarn_config::value_map b = element(c.topicB, c.typeB);
    EXPECT_EQ(detail::isSameTopic(a, b), c.same) << (c.topicA ? c.topicA : "-") << " / " << (c.topicB ? c.topicB : "-");
    EXPECT_EQ(a.foundNames().size() + a.absentNames().size(), 2u);
  }
}

using ConfigGlobalDataTest = zarn_config_test::GlobalConfigTest;

TEST_F(ConfigGlobalDataTest, TheGlobalInstanceLivesInTheManagersRecord) {
  zarn_config_data& global = zarn_config_data::global();
  EXPECT_EQ(&global, &zarn_config_data::global());
  EXPECT_EQ(global.impl, nullptr);
  EXPECT_TRUE(zarn_config::isValid());
  zarn_config::init();
  EXPECT_EQ(&global, &zarn_config_data::global());
}

}  // namespace
