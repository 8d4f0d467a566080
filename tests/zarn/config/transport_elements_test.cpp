#include "zarn/config/transport_elements.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "global_element_test.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::reportedError;
using zarn_config_test::reportedWarning;
using zarn_config_test::test_document;
using texts = std::vector<std::string>;

// Transports of a loaded configuration whose top-level settings give an age limit of 1.5 seconds, a
// capacity of 100% and a disk path; the protocols known are zarn, websocket, a websocket-served one and a
// message-type-bound one.
class TransportElementsTest : public zarn_config_test::GlobalElementTest {
 protected:
  void SetUp() override {
    GlobalElementTest::SetUp();
    zarn::zarn_config_data& data = zarn::zarn_config_data::global();
    data.ClientMessageAgeLimit.value = 1500000000;
    data.ClientMaxCapacity.value = 1.0;
    data.MessageDiskPath = zarn_config_string("/var/zarn/disk", "MessageDiskPath", 0);
    data.validMessageTypes = {"json", "nvfix"};
    fake.protocols = {tProtocol("zarn", "zarn"), tProtocol("websocket", "websocket"), tProtocol("ws", "websocket"),
                      tProtocol("fix", "fix")};
  }

  // What a transport made of `children` (on lines 2 and on) reported.
  std::string reported(const std::string& children) { return build<tTransport>(element(children)).second; }
  static std::string element(const std::string& children) { return "<Transport>\n" + children + "</Transport>"; }
};

TEST_F(TransportElementsTest, DefaultsComeFromTheTopLevelSettings) {
  const auto [transport, text] = build<tTransport>(element("<Name>t</Name>\n<Type>tcp</Type>\n"));
  EXPECT_EQ(text, "");
  EXPECT_EQ(transport.Protocol.value, "zarn");
  EXPECT_EQ(transport.MessageDiskPath.value, "/var/zarn/disk");
  EXPECT_EQ(transport.ClientMessageAgeLimit.value, 1500000000u);
  EXPECT_DOUBLE_EQ(transport.ClientMaxCapacity.value, 1.0);
  EXPECT_TRUE(transport.InitialState._value);
  EXPECT_FALSE(transport.MessageType.set);
  EXPECT_FALSE(transport.MessageMemoryLimit.valid);
  EXPECT_EQ(transport.values.entries().find("ClientMessageAgeLimit")->second.value, "1.5s");
  EXPECT_EQ(transport.values.entries().find("ClientMaxCapacity")->second.value, "100%");
}

TEST_F(TransportElementsTest, ChecksReportInTheirOrder) {
  const std::string types =
      "  - openonload-tcp\n  - ptcp\n  - rdma\n  - rsocket\n  - shm\n  - tcp\n  - tcps\n  - zarn-replication\n"
      "  - zarn-replication-secure\n  - zarn-unix\n";
  const std::string protocols = "  - fix\n  - websocket\n  - ws\n  - zarn\n";
  for (const auto& [children, expected] : std::vector<std::pair<std::string, std::string>>{
           {"<Type>tcp</Type>\n", reportedError("Transport on line 1 needs to specify a Name.")},
           {"<Name>t</Name>\n<Type>udp</Type>\n",
            reportedError("Transport.Type on line 3 must be one of the following:\n" + types)},
           {"<Name>t</Name>\n", reportedError("Transport.Type on line 1 must be one of the following:\n" + types)},
           {"<Name>t</Name>\n<Type>tcps</Type>\n<Certificate>c</Certificate>\n",
            reportedError("The tcps Transport on line 1 must provide a PrivateKey.")},
           {"<Name>t</Name>\n<Type>tcps</Type>\n<PrivateKey>k</PrivateKey>\n",
            reportedError("The tcps Transport on line 1 must provide a Certificate.")},
           {"<Name>t</Name>\n<Type>tcps</Type>\n",
            reportedError("The tcps Transport on line 1 must provide a Certificate and a PrivateKey.")},
           {"<Name>t</Name>\n<Type>zarn-unix</Type>\n",
            reportedError("The zarn-unix Transport on line 1 must provide a FileName")},
           {"<Name>t</Name>\n<Type>zarn-unix</Type>\n<FileName>9007</FileName>\n<InetAddr>9008</InetAddr>\n",
            reportedError("The zarn-unix Transport on line 1 may not provide both InetAddr and FileName.")},
           {"<Name>t</Name>\n<Type>zarn-unix</Type>\n<FileName>9007</FileName>\n<InetAddr>9007</InetAddr>\n", ""},
           {"<Name>t</Name>\n<Type>tcp</Type>\n<MessageDiskLimit>1GB</MessageDiskLimit>\n<ClientOffline>true"
            "</ClientOffline>\n",
            ""},
           {"<Name>t</Name>\n<Type>tcp</Type>\n<ClientOffline>true</ClientOffline>\n<SlowClientDisconnect>true"
            "</SlowClientDisconnect>\n",
            reportedWarning("The Transport on line 1 uses deprecated parameters for managing slow clients. ZARN will "
                            "run with the default slow client configuration. See the ZARN documentation for migration "
                            "information.")},
           {"<Name>t</Name>\n<Type>tcp</Type>\n<ClientMessageAgeLimit>50ms</ClientMessageAgeLimit>\n"
            "<ClientMaxCapacity>150%</ClientMaxCapacity>\n",
            reportedWarning("Transport.ClientMaxCapacity on line 5 was reset to 100% to meet the maximum threshold.") +
                reportedWarning("Transport.ClientMessageAgeLimit on line 4 was reset to 100ms to meet the minimum "
                                "requirement.")},
           {"<Name>zarn-admin</Name>\n<Type>tcp</Type>\n<Protocol>zarn-replication</Protocol>\n",
            reportedError("Transport on line 1 is using a Protocol of 'zarn-replication' which is invalid for the "
                          "Type of 'tcp'.\nWe recommend using the 'zarn' Protocol.") +
                reportedError("Transport.Name on line 2 can not use the reserved name 'zarn-admin'.\n") +
                reportedError("Transport.Protocol on line 4 must be one of the following:\n" + protocols)},
           {"<Name>t</Name>\n<Type>tcp</Type>\n<Protocol>fix</Protocol>\n",
            reportedError("Transport.Protocol.Module on line 4 doesn't support runtime selection of MessageType\n")},
           {"<Name>t</Name>\n<Type>tcp</Type>\n<Protocol>fix</Protocol>\n<MessageType>xml</MessageType>\n",
            reportedError("Transport.MessageType on line 5 must be one of the following:\n  - json\n  - nvfix\n")},
           {"<Name>t</Name>\n<Type>tcp</Type>\n<Protocol>fix</Protocol>\n<MessageType>json</MessageType>\n", ""},
           {"<Name>t</Name>\n<Type>ptcp</Type>\n",
            reportedError("Transport on line 1 needs to specify a PTCPDirectory.")},
           {"<Name>t</Name>\n<Type>zarn-replication</Type>\n<MessageType>xml</MessageType>\n", ""},
       }) {
    EXPECT_EQ(reported(children), expected) << children;
  }
}

TEST_F(TransportElementsTest, SecureTransportsServingWebsocketBecomePlain) {
  const std::string secure =
      "<Name>t</Name>\n<Type>tcps</Type>\n<Certificate>c</Certificate>\n<PrivateKey>k</PrivateKey>\n";
  for (const auto& [protocol, type] : std::vector<std::pair<std::string, std::string>>{
           {"websocket", "tcp"}, {"ws", "tcp"}, {"zarn", "tcps"}, {"fix", "tcps"}}) {
    const auto [transport, text] =
        build<tTransport>(element(secure + "<Protocol>" + protocol + "</Protocol>\n<MessageType>json</MessageType>\n"));
    EXPECT_EQ(transport.Type.value, type.c_str()) << protocol;
    EXPECT_EQ(text, "") << protocol;
  }
}

TEST_F(TransportElementsTest, AReplicationTransportKeepsAnUnsetProtocol) {
  const auto [transport, text] = build<tTransport>(element("<Name>r</Name>\n<Type>zarn-replication</Type>\n"));
  EXPECT_FALSE(transport.Protocol.set);
  EXPECT_TRUE(transport.Protocol.value.empty());
  EXPECT_EQ(text, "");
}

TEST_F(TransportElementsTest, SecurityChildrenRegisterUnderTheTransportsNameAndFiltersAreKept) {
  const auto [transport, text] = build<tTransport>(element(
      "<Name>t</Name>\n<Type>tcp</Type>\n<Entitlement><Module>rights</Module></Entitlement>\n"
      "<TransportFilter><Module>f1</Module></TransportFilter>\n<TransportFilter><Module>f2</Module></TransportFilter>\n"
      "<InitialState>disabled</InitialState>\n"));
  EXPECT_EQ(text, "");
  EXPECT_EQ(fake.registrations,
            (texts{"authentication 't' zarn-default-authentication-module", "entitlement 't' rights"}));
  ASSERT_EQ(transport.filters.size(), 2u);
  EXPECT_EQ(transport.filters[1].Module.value, "f2");
  EXPECT_FALSE(transport.InitialState._value);
  EXPECT_EQ(transport.entitlement.Module.value, "rights");
}

TEST_F(TransportElementsTest, AnAddressIsTestBoundTwiceASecondApartBeforeItIsRefused) {
  for (const auto& [failures, expected, pauses] : std::vector<std::tuple<std::vector<int>, std::string, int>>{
           {{}, "", 0},
           {{EADDRINUSE}, "", 1},
           {{EADDRINUSE, EACCES}, reportedError("Transport.InetAddr on line 4 cannot be used (Permission denied)."), 2},
       }) {
    fake.bindFailures = failures;
    fake.bindAttempts = 0;
    fake.pauses = 0;
    fake.registrations.clear();
    EXPECT_EQ(reported("<Name>t</Name>\n<Type>tcp</Type>\n<InetAddr>127.0.0.1:9007</InetAddr>\n"), expected);
    EXPECT_EQ(fake.pauses, pauses);
    EXPECT_EQ(fake.registrations[0], "bind 127.0.0.1:9007");
  }
}

TEST_F(TransportElementsTest, BadAndEphemeralAddressesAreReportedAndStillTried) {
  EXPECT_EQ(reported("<Name>t</Name>\n<Type>tcp</Type>\n<InetAddr>127.0.0.1:99999</InetAddr>\n"),
            reportedError("Transport.InetAddr on line 4 cannot be used (bad_port)."));
  EXPECT_EQ(reported("<Name>t</Name>\n<Type>tcp</Type>\n<InetAddr>40000</InetAddr>\n"),
            reportedWarning("Transport.InetAddr on line 4 specifies an ephemeral port."));
  EXPECT_EQ(fake.bindAttempts, 2u);
}

TEST_F(TransportElementsTest, WithValidationDisabledTypesAndAddressesAreNotChecked) {
  const zarn_config_test::scoped_validation_disabled disabled;
  fake.bindFailures = {EADDRINUSE, EADDRINUSE};
  EXPECT_EQ(reported("<Name>t</Name>\n<Type>udp</Type>\n<InetAddr>127.0.0.1:9007</InetAddr>\n"), "");
  EXPECT_EQ(fake.bindAttempts, 0u);
}

TEST(ListeningAddressTest, AnAddressInUseIsRefusedAfterTwoAttempts) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const test_document document("<Transport>\n<InetAddr>127.0.0.1:" + port + "</InetAddr>\n</Transport>");
  config_error_sink sink;
  const zarn_config_node node(document.root());
  checkListeningAddress(node, node.values["InetAddr"]);
  ::close(listener);
  ASSERT_FALSE(sink.errors.empty());
  EXPECT_EQ(sink.errors.back(), "Transport.InetAddr on line 2 cannot be used (Address already in use).");
}

}  // namespace
