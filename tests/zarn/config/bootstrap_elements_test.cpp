#include "zarn/config/bootstrap_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config_test_document.h"
#include "global_element_test.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::test_document;
using errors = std::vector<zarn_string>;

// Bootstrap elements checked against a configuration whose only transport is a zarn-replication one.
class BootstrapElementsTest : public zarn_config_test::OutsideGlobalLoadTest {
 protected:
  BootstrapElementsTest() {
    const test_document document("<Transport><Name>r</Name><Type>zarn-replication</Type></Transport>");
    transports.emplace_back(document.root());
    sink.warnings.clear();
  }

  tBootstrap build(const std::string& children) {
    const test_document document("<Bootstrap>\n" + children + "</Bootstrap>");
    return tBootstrap(transports, document.root());
  }

  std::vector<tTransport> transports;
  static constexpr const char* kTransport =
      "<Transport>\n<Type>zarn-replication</Type>\n<InetAddr>peer:9007</InetAddr>\n</Transport>\n";
};

TEST_F(BootstrapElementsTest, AbsentBootstrapIsEmptyAndSilent) {
  const tBootstrap bootstrap(transports, nullptr);
  EXPECT_FALSE(bootstrap.present);
  EXPECT_FALSE(bootstrap.transport.present);
  EXPECT_FALSE(bootstrap.QueueRecoveryPoint.set);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

TEST_F(BootstrapElementsTest, DefaultsAndTopics) {
  const tBootstrap bootstrap = build(std::string(kTransport) +
                                     "<Topic><MessageType>json</MessageType></Topic>\n"
                                     "<Topic><Name>orders</Name><MessageType>json</MessageType><Filter>/a = 1</Filter>"
                                     "</Topic>\n<DataType>txlog,sow</DataType>\n");
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_EQ(bootstrap.QueueRecoveryPoint.value, "config");
  EXPECT_EQ(bootstrap.transport.MaxReconnectTimeout.value, 30000000000u);
  ASSERT_EQ(bootstrap.topics.size(), 2u);
  EXPECT_EQ(bootstrap.topics[0].Name.value, ".*");
  EXPECT_EQ(bootstrap.topics[1].Name.value, "orders");
  EXPECT_EQ(bootstrap.transport.addresses.size(), 1u);
  EXPECT_EQ(fake.filters, std::vector<std::string>{"/a = 1"});
}

TEST_F(BootstrapElementsTest, ChecksReportInTheirOrder) {
  const std::string typeErrors = "Transport.Type on line 2 must be 'zarn-replication' or 'zarn-replication-secure'.\n";
  for (const auto& [children, expectedErrors, expectedWarnings] : std::vector<std::tuple<std::string, errors, errors>>{
           {std::string(kTransport) + "<QueueRecoveryPoint>peer</QueueRecoveryPoint>\n<DataType>txlog,all</DataType>\n",
            {"Bootstrap.DataType on line 7 must be one or more of [txlog,sow].",
             "Bootstrap.QueueRecoveryPoint on line 6 must be one of 'config' or 'source'.\n"},
            {}},
           {"<Transport>\n<Type>tcp</Type>\n<IpProtocolPrefer>v5</IpProtocolPrefer>\n"
            "<MaxReconnectTimeout>2s</MaxReconnectTimeout>\n</Transport>\n",
            {"Bootstrap is configured with Transport/Type 'tcp' on line 3 but there is no corresponding 'tcp' "
             "transport defined in the ZARNConfig/Transports section.\n",
             "Transport.Type on line 3 must be 'zarn-replication' or 'zarn-replication-secure'.\n",
             "Transport.IpProtocolPrefer on line 4 must be 'v4' or 'v6'.\n"},
            {"Transport.MaxReconnectTimeout on line 5 was reset to 5s to meet the minimum requirement.",
             "No InetAddr was provided for Bootstrap Transport on line 2."}},
           {"<Transport>\n<Type>zarn-replication</Type>\n<InetAddr>a:1</InetAddr>\n<InetAddr>a:1</InetAddr>\n"
            "<InetAddr>b:2</InetAddr>\n<InetAddr>a:1</InetAddr>\n<MaxReconnectTimeout>120s</MaxReconnectTimeout>\n"
            "</Transport>\n<Transport/>\n",
            {"Bootstrap provides a duplicate InetAddr 'a:1' on line 5. The InetAddr must be distinct.\n"
             "Bootstrap provides a duplicate InetAddr 'a:1' on line 7. The InetAddr must be distinct.\n"},
            {"Transport appears multiple times unexpectedly [line 10].",
             "found multiple configuration values for ./Transport",
             "Transport.MaxReconnectTimeout on line 8 was reset to 60s to meet the maximum threshold."}},
           {"<Topic><Name>t</Name></Topic>\n",
            {"The ZARN configuration needs to specify a Type.",
             "Bootstrap is configured with Transport/Type '' on this configuration but there is no corresponding '' "
             "transport defined in the ZARNConfig/Transports section.\n",
             ".Type on this configuration must be 'zarn-replication' or 'zarn-replication-secure'.\n",
             "Topic on line 2 needs to specify a MessageType."},
            {"No InetAddr was provided for Bootstrap Transport on this configuration."}},
       }) {
    sink.errors.clear();
    sink.warnings.clear();
    build(children);
    EXPECT_EQ(sink.errors, expectedErrors) << children;
    EXPECT_EQ(sink.warnings, expectedWarnings) << children;
  }
}

TEST(DataSourceElementTest, ChildrenStayInTheValueMap) {
  const test_document document("<DataSource><Name>d</Name><Anything>x</Anything></DataSource>");
  const tDataSource source(document.root());
  EXPECT_EQ(source.values["Anything"].value, "x");
}

}  // namespace
