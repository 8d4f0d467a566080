#include "zarn/config/replication_destination.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "global_element_test.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using namespace zarn::zarn_config;
using zarn_config_test::reportedError;
using zarn_config_test::reportedWarning;

constexpr std::uint64_t kSecond = 1000000000;
constexpr const char* kTransport =
    "<Transport><Type>zarn-replication</Type><InetAddr>peer:9007</InetAddr></Transport>\n";

// Replication elements of a loaded configuration that knows the json message type.
class ReplicationDestinationTest : public zarn_config_test::GlobalElementTest {
 protected:
  void SetUp() override {
    GlobalElementTest::SetUp();
    zarn::zarn_config_data::global().validMessageTypes = {"json"};
  }

  // A destination made of `children`, which begin on line 2.
  std::pair<tReplicationDestination, std::string> destination(const std::string& children) {
    return build<tReplicationDestination>("<Destination>\n" + children + "</Destination>");
  }
  // What the only transport of a destination named A reported; the transport's children begin on line 3.
  std::string transportReport(const std::string& children) {
    return destination("<Name>A</Name><SyncType>sync</SyncType>\n<Transport>\n" + children + "</Transport>\n").second;
  }
  std::pair<tReplicationTopic, std::string> topic(const std::string& children) {
    return build<tReplicationTopic>("<Topic>\n" + children + "</Topic>");
  }

  static std::uint64_t numberOf(const zarn_config_string& name) {
    return std::strtoull(name.value.c_str() + name.value.rfind('-') + 1, nullptr, 10);
  }
};

TEST_F(ReplicationDestinationTest, NameAndGroupStandInForEachOther) {
  for (const auto& [children, name, group, expected] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"<Name>A</Name>\n", "A", "A", ""},
           {"<Group>G</Group>\n", "G", "G", ""},
           {"<Name>A</Name>\n<Group>G</Group>\n", "A", "G", ""},
           {"", "", "", reportedError("Destination on line 1 needs to specify a Group.")},
       }) {
    const auto [element, text] = destination(children + "<SyncType>async</SyncType>\n" + kTransport);
    EXPECT_EQ(element.Name.value, name) << children;
    EXPECT_EQ(element.Group.value, group) << children;
    EXPECT_EQ(text, expected) << children;
  }
}

TEST_F(ReplicationDestinationTest, DestinationChecksAndLimitsReportInOrder) {
  for (const auto& [children, expected] : std::vector<std::tuple<std::string, std::string>>{
           {"<Name>A</Name>\n<CompressionType>lz4</CompressionType>\n<CompressionFlushInterval>9s</"
            "CompressionFlushInterval>\n",
            reportedError("Destination on line 1 needs to specify a Transport.") +
                reportedError("Destination.SyncType on this configuration must be one of [sync,async].")},
           {std::string("<Name>A</Name>\n<SyncType>sync</SyncType>\n") + kTransport +
                "<AckConflationInterval>500ns</AckConflationInterval>\n<Compression>true</Compression>\n"
                "<CompressionType>lz4</CompressionType>\n<CompressionFlushInterval>5s</CompressionFlushInterval>\n",
            reportedWarning(
                "Destination.AckConflationInterval on line 5 was reset to 1us to meet the minimum requirement.") +
                reportedWarning("Destination.CompressionFlushInterval on line 8 was reset to 1s to meet the maximum "
                                "threshold.") +
                reportedError("Destination.CompressionType on line 7 must be one of [zlib,zstd].")},
       }) {
    EXPECT_EQ(destination(children).second, expected) << children;
  }
}

TEST_F(ReplicationDestinationTest, CompressionChildrenAreReadOnlyWhenCompressing) {
  const std::string base = std::string("<Name>A</Name>\n<SyncType>sync</SyncType>\n") + kTransport;
  const auto [plain, plainText] = destination(base + "<AckConflationInterval>5s</AckConflationInterval>\n");
  EXPECT_FALSE(plain.Compression._value);
  EXPECT_FALSE(plain.CompressionType.set);
  EXPECT_EQ(plain.AckConflationInterval.value, kSecond);
  EXPECT_EQ(
      plainText,
      reportedWarning("Destination.AckConflationInterval on line 5 was reset to 1s to meet the maximum threshold."));

  const auto [compressed, compressedText] = destination(base + "<Compression>enabled</Compression>\n");
  EXPECT_EQ(compressedText, "");
  EXPECT_TRUE(compressed.Compression._value);
  EXPECT_EQ(compressed.CompressionType.value, "zlib");
  EXPECT_FALSE(compressed.CompressionFlushInterval.valid);
}

TEST_F(ReplicationDestinationTest, TransportsAreNamedAfterTheirDestination) {
  const auto [a, aText] =
      destination("<Name>A</Name>\n<SyncType>sync</SyncType>\n" + std::string(kTransport) + kTransport +
                  "<Transport><Name>x</Name><Type>zarn-replication</Type><InetAddr>p:1</InetAddr></Transport>\n");
  const auto [b, bText] = destination("<Name>B</Name>\n<SyncType>sync</SyncType>\n" + std::string(kTransport) +
                                      "<Transport><Name>x-</Name><Type>zarn-replication</Type><InetAddr>p:1</InetAddr>"
                                      "</Transport>\n");
  const auto [g, gText] = destination("<Group>G</Group>\n<SyncType>sync</SyncType>\n" + std::string(kTransport));
  EXPECT_EQ(aText + bText + gText, "");
  ASSERT_EQ(a.transports.size(), 3u);
  const std::uint64_t first = numberOf(a.transports[0].Name);
  const std::string n = std::to_string(first);
  EXPECT_EQ(a.transports[0].Name.value, "A-" + n);
  EXPECT_EQ(a.transports[1].Name.value, "A-" + std::to_string(first + 1));
  EXPECT_EQ(a.transports[2].Name.value, "A-x");
  EXPECT_EQ(b.transports[0].Name.value, "B-" + std::to_string(first + 2));
  EXPECT_EQ(b.transports[1].Name.value, "B-x-" + std::to_string(first + 3));
  EXPECT_EQ(g.transports[0].Name.value, "-" + std::to_string(first + 4));
  EXPECT_EQ(a.transports[0].Name.name, "unknown");
  EXPECT_EQ(a.transports[0].values["Name"].value, "A-" + n);
  // The authenticator logs on under the transport's name, with the top-level element's default module.
  EXPECT_EQ(fake.registrations[0], "authenticator 'A-" + n + "' zarn-default-authenticator-module");
}

TEST_F(ReplicationDestinationTest, TransportChecksReportInOrder) {
  const std::string counted =
      " addresses. A ReconnectTimeout must either specify 1 value  to use for all addresses, "
      "or a distinct value for each address.";
  for (const auto& [children, expected] : std::vector<std::tuple<std::string, std::string>>{
           {"<Type>zarn-replication</Type><InetAddr>a:1</InetAddr><InetAddr>b:2</InetAddr>"
            "<ReconnectTimeout>1s,2s</ReconnectTimeout>\n",
            ""},
           {"<Type>zarn-replication-secure</Type><InetAddr>a:1</InetAddr><InetAddr>b:2</InetAddr><InetAddr>c:3</"
            "InetAddr>"
            "<ReconnectTimeout>5s</ReconnectTimeout>\n",
            ""},
           {"<Type>zarn-replication</Type><InetAddr>a:1</InetAddr><InetAddr>b:2</InetAddr><InetAddr>c:3</InetAddr>"
            "<ReconnectTimeout>1s,2s</ReconnectTimeout>\n",
            reportedError("ReconnectTimeout on line 3 specifies 2 entries, but this Transport has 3" + counted)},
           {"<Type>zarn-replication</Type><ReconnectTimeout>1s,2s</ReconnectTimeout>\n",
            reportedError("ReconnectTimeout on line 3 specifies 2 entries, but this Transport has 0" + counted) +
                reportedWarning("No InetAddr was provided for Replication Transport on line 3.")},
           {"<InetAddr>a:1</InetAddr>\n<IpProtocolPrefer>v5</IpProtocolPrefer>\n",
            reportedError("Transport on line 3 needs to specify a Type.") +
                reportedError("Transport.Type on line 3 must be 'zarn-replication' or 'zarn-replication-secure'.\n") +
                reportedError("Transport.IpProtocolPrefer on line 5 must be 'v4' or 'v6'.\n")},
           {"<Type>tcp</Type>\n<InetAddr>a:1</InetAddr>\n",
            reportedError("Transport.Type on line 4 must be 'zarn-replication' or 'zarn-replication-secure'.\n")},
       }) {
    EXPECT_EQ(transportReport(children), expected) << children;
  }
}

TEST_F(ReplicationDestinationTest, ReconnectTimeoutsSplitAtCommas) {
  const auto [element, text] = destination(
      "<Name>A</Name><SyncType>sync</SyncType>\n"
      "<Transport><Type>zarn-replication</Type><InetAddr>a:1</InetAddr><InetAddr>b:2</InetAddr>"
      "<InetAddr>c:3</InetAddr><ReconnectTimeout>1s,,2s,</ReconnectTimeout></Transport>\n"
      "<Transport><Type>zarn-replication</Type><InetAddr>a:1</InetAddr></Transport>\n");
  ASSERT_EQ(element.transports.size(), 2u);
  const std::vector<zarn_config_interval>& timeouts = element.transports[0].reconnectTimeouts;
  ASSERT_EQ(timeouts.size(), 3u);
  EXPECT_EQ(timeouts[0].value, kSecond);
  EXPECT_FALSE(timeouts[1].valid);
  EXPECT_FALSE(timeouts[2].valid);
  EXPECT_EQ(text.find("Error: ReconnectTimeout [line 3] needs to specify time units.\n"), 0u) << text;
  ASSERT_EQ(element.transports[1].reconnectTimeouts.size(), 1u);
  EXPECT_TRUE(element.transports[1].reconnectTimeouts[0].valid);
  EXPECT_EQ(element.transports[1].reconnectTimeouts[0].value, 0u);
}

TEST_F(ReplicationDestinationTest, TopicDefaultsAndChecks) {
  const auto [all, allText] =
      topic("<MessageType>json</MessageType>\n<IncludeValidation>sow,keys</IncludeValidation>\n");
  EXPECT_EQ(allText, "");
  EXPECT_EQ(all.Name.value, ".*");
  for (const auto& [children, expected] : std::vector<std::tuple<std::string, std::string>>{
           {"<Name>/ZARN/Config/SOW</Name>\n<MessageType>json</MessageType>\n", ""},
           {"<Name>orders/*</Name>\n<MessageType>json</MessageType>\n<ExcludeValidation>txlog,all</ExcludeValidation>\n"
            "<IncludeValidation>queue_passthrough,replicate_filter,cascade,replicate</IncludeValidation>\n",
            reportedWarning("Topic.Name on line 2 has a suffix of '/*' which is a common mistake. Add a '$' to the end "
                            "to suppress this.") +
                reportedError("Topic.ExcludeValidation on line 4 must be one or more of "
                              "[txlog,replicate,sow,cascade,keys,replicate_filter,queue_passthrough].")},
           {"<Filter>/a = 1</Filter>\n",
            reportedError("Topic on line 1 needs to specify a MessageType.") +
                reportedError("Topic.MessageType on line 1 must be one of the following:\n  - json\n")},
       }) {
    EXPECT_EQ(topic(children).second, expected) << children;
  }
  EXPECT_EQ(fake.filters, std::vector<std::string>{"/a = 1"});
}

TEST_F(ReplicationDestinationTest, WithValidationDisabledOnlyTheTransportsOwnChecksRun) {
  const zarn_config_test::scoped_validation_disabled disabled;
  EXPECT_EQ(destination("<Name>A</Name>\n<Transport><Type>tcp</Type><InetAddr>a:1</InetAddr></Transport>\n"
                        "<AckConflationInterval>5s</AckConflationInterval>\n")
                .second,
            reportedError("Transport.Type on line 3 must be 'zarn-replication' or 'zarn-replication-secure'.\n"));
}

// Peers' texts may be read on several threads at once; no two unnamed transports may share a number.
TEST(ReplicationTransportConcurrencyTest, UnnamedTransportsOnSeveralThreadsGetDistinctNames) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&names, t] {
      const zarn_config_test::test_document document(
          std::string("<Destination><Name>A</Name><SyncType>sync</SyncType>") + kTransport + kTransport +
          "</Destination>");
      config_error_sink sink;
      for (int round = 0; round < kRounds; ++round) {
        for (const tReplicationTransport& transport : tReplicationDestination(document.root()).transports) {
          names[t].emplace_back(transport.Name.value.c_str());
        }
      }
      EXPECT_TRUE(sink.errors.empty());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const std::vector<std::string>& perThread : names) distinct.insert(perThread.begin(), perThread.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds * 2));
}

}  // namespace
