#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "fake_config_services.h"
#include "global_element_test.h"
#include "zarn/config/config_services.h"
#include "zarn/config/journal_write_test.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_config_data;
using texts = std::vector<std::string>;

constexpr std::uint64_t kEightGiB = 8ull << 30;

std::string described(const zarn::zarn_config::zarn_config_string& value) {
  return std::string(value.value.c_str()) + (value.set ? "" : " (unset)");
}

template <class Number>
std::string described(const Number& number) {
  std::ostringstream text;
  text << number.value << (number.valid ? "" : " (invalid)");
  return text.str();
}

template <class List>
std::string names(const List& list) {
  std::string text;
  for (const auto& entry : list) text += (text.empty() ? "" : ",") + std::string(entry.Name.value.c_str());
  return text;
}

// The extracted top-level settings and the names of the listed sections, one per line.
std::string rendered(const zarn_config_data& data) {
  std::ostringstream text;
  text << "Name=" << described(data.Name) << "\nProcessName=" << described(data.ProcessName)
       << "\nGroup=" << described(data.Group) << "\nEnvironment=" << described(data.Environment)
       << "\nDescription=" << described(data.Description) << "\nConfigValidation=" << data.ConfigValidation._value
       << "\nRegexTopicSupport=" << data.RegexTopicSupport._value
       << "\nCustomThreadNames=" << data.CustomThreadNames._value
       << "\nStringLiteralRawDefault=" << data.StringLiteralRawDefault._value
       << "\nEngineHeartbeatInterval=" << described(data.EngineHeartbeatInterval)
       << "\nSOWStatsInterval=" << described(data.SOWStatsInterval)
       << "\nMiniDumpFileMask=" << described(data.MiniDumpFileMask)
       << "\nmaxExpiration=" << described(data.maxExpiration)
       << "\nMessageMemoryLimit=" << described(data.MessageMemoryLimit)
       << "\nMessageDiskLimit=" << described(data.MessageDiskLimit)
       << "\nMessageDiskPath=" << described(data.MessageDiskPath)
       << "\nClientMessageAgeLimit=" << described(data.ClientMessageAgeLimit)
       << "\nClientMaxCapacity=" << described(data.ClientMaxCapacity) << "\nmessageTypes=" << names(data.messageTypes)
       << "\nprotocols=" << names(data.protocols) << "\nmodules=" << names(data.modules)
       << "\nfunctions=" << names(data.functions) << "\ntransports=" << names(data.transports)
       << "\nviewDefinitions=" << names(data.viewDefinitions) << "\nconflatedTopics=" << names(data.conflatedTopics)
       << "\nunionTopics=" << names(data.unionTopics) << "\nqueueDefinitions=" << names(data.queueDefinitions)
       << "\nreplicationDestinations=" << names(data.replicationDestinations)
       << "\nAdmin=" << described(data.Admin.FileName) << "," << described(data.Admin.SQLTransportScheme) << ","
       << described(data.Admin.SQLTransportInetAddr) << "\nloggingTargets=" << data.loggingTargets.size()
       << "\nactions=" << data.actions.size() << "\nAuthentication=" << data.Authentication.Module.value.c_str()
       << "\nEntitlement=" << data.Entitlement.Module.value.c_str() << "\n";
  return text.str();
}

// The process's own load with the host's memory fixed at 8 GiB and the components recorded.
class DocumentExtractionTest : public zarn_config_test::GlobalConfigTest {
 protected:
  DocumentExtractionTest() {
    fake.totalMemory = kEightGiB;
    fake.protocols = {{"zarn", "zarn"}};
  }

  std::string load(const std::string& body) { return startWith("<ZARNConfig>\n" + body + "</ZARNConfig>\n"); }
  // A second load in the same test starts from a fresh manager.
  std::string reload(const std::string& body) {
    TearDown();
    SetUp();
    return load(body);
  }

  zarn_config_test::fake_config_services fake;
  zarn::zarn_config::scoped_config_services services{fake};
};

TEST_F(DocumentExtractionTest, AnAlmostEmptyConfigurationTakesEveryDefault) {
  EXPECT_EQ(load("<Name>solo</Name>\n"), "");
  const zarn_config_data& data = zarn_config_data::global();
  EXPECT_EQ(rendered(data),
            "Name=solo\nProcessName= (unset)\nGroup=solo\nEnvironment= (unset)\nDescription= (unset)\n"
            "ConfigValidation=1\nRegexTopicSupport=1\nCustomThreadNames=1\nStringLiteralRawDefault=0\n"
            "EngineHeartbeatInterval=0 (invalid)\nSOWStatsInterval=0 (invalid)\nMiniDumpFileMask=0 (invalid)\n"
            "maxExpiration=18446659200000000000\nMessageMemoryLimit=858993459\nMessageDiskLimit=1073741824\n"
            "MessageDiskPath=/var/tmp\nClientMessageAgeLimit=18446659200000000000\nClientMaxCapacity=0.5\n"
            "messageTypes=fix,nvfix,bflat,msgpack,xml,json,bson,binary,ascii\n"
            "protocols=internal,embedded,fix,nvfix,soap,xml,json,websocket,fix-session,zarn-replication,zarn\n"
            "modules=\nfunctions=\ntransports=\nviewDefinitions=\nconflatedTopics=\nunionTopics=\nqueueDefinitions=\n"
            "replicationDestinations=\nAdmin=:memory:, (unset), (unset)\nloggingTargets=0\nactions=0\n"
            "Authentication=zarn-default-authentication-module\nEntitlement=zarn-default-entitlement-module\n");
  EXPECT_TRUE(data.isValidMessageType("json"));
  EXPECT_FALSE(data.isValidMessageType("JSON"));
  EXPECT_EQ(fake.removals, (std::vector<std::pair<std::string, std::string>>{{"solo", "/var/tmp"}}));
}

TEST_F(DocumentExtractionTest, AFullConfigurationIsExtractedAndRegisteredInItsFixedOrder) {
  fake.protocols = {{"zarn", "zarn"}, {"p1", "websocket"}};
  const std::string spool = files.root() + "/spool";
  const std::string text = load(
      "<Name>full</Name>\n<ProcessName>fullproc</ProcessName>\n<Group>g</Group>\n<Environment>e</Environment>\n"
      "<Description>d</Description>\n<RegexTopicSupport>false</RegexTopicSupport>\n"
      "<EngineHeartbeatInterval>2s</EngineHeartbeatInterval>\n<MiniDumpFileMask>0600</MiniDumpFileMask>\n"
      "<MessageMemoryLimit>2GB</MessageMemoryLimit>\n<ClientMessageAgeLimit>1s</ClientMessageAgeLimit>\n"
      "<ClientMaxCapacity>20%</ClientMaxCapacity>\n"
      "<Actions><Action><On><Module>zarn-action-on-schedule</Module></On>"
      "<Do><Module>zarn-action-do-rotate-logs</Module></Do></Action></Actions>\n"
      "<Modules><Module><Name>m1</Name><Library>libm1.so</Library></Module></Modules>\n"
      "<UserDefinedFunctions><Function><Name>f1</Name><Module>m1</Module><Symbol>s</Symbol></Function>"
      "</UserDefinedFunctions>\n"
      "<Authentication><Module>m1</Module></Authentication>\n"
      "<MessageTypes><MessageType><Name>json</Name><Module>m1</Module></MessageType>"
      "<MessageType><Name>custom</Name><Module>m1</Module></MessageType></MessageTypes>\n"
      "<Protocols><Protocol><Name>p1</Name><Module>websocket</Module></Protocol></Protocols>\n"
      "<Transports>\n"
      "<Transport><Name>a</Name><Type>tcp</Type><Protocol>zarn</Protocol><MessageType>json</MessageType>"
      "<MessageDiskPath>" +
      spool +
      "</MessageDiskPath></Transport>\n"
      "<Transport><Name>b</Name><Type>tcp</Type><Protocol>zarn</Protocol><MessageType>json</MessageType>"
      "<MessageDiskPath>" +
      spool +
      "</MessageDiskPath></Transport>\n"
      "<Transport><Name>r</Name><Type>zarn-replication</Type>"
      "<Entitlement><Module>m1</Module></Entitlement></Transport>\n"
      "<Transport><Name>sql</Name><Type>tcp</Type><Protocol>p1</Protocol><InetAddr>127.0.0.1:9090</InetAddr>"
      "</Transport>\n"
      "</Transports>\n"
      "<Admin><SQLTransport>sql</SQLTransport></Admin>\n"
      "<TopicMetaData><TopicDefinition><Name>t</Name><MessageType>json</MessageType>"
      "<Durability>transient</Durability></TopicDefinition>"
      "<Queue><Name>q1</Name><MessageType>json</MessageType></Queue>"
      "<ConflatedTopic><Name>c1</Name><MessageType>json</MessageType><UnderlyingTopic>t</UnderlyingTopic>"
      "</ConflatedTopic></TopicMetaData>\n"
      "<SOW><View><Name>v</Name><MessageType>json</MessageType><UnderlyingTopic>t</UnderlyingTopic>"
      "<Projection><Field>/a</Field></Projection><Grouping><Field>/a</Field></Grouping></View>"
      "<ReplicaDefinition><Name>c2</Name><MessageType>json</MessageType><UnderlyingTopic>t</UnderlyingTopic>"
      "</ReplicaDefinition><Union><Name>u</Name><MessageType>json</MessageType><UnderlyingTopic>t</UnderlyingTopic>"
      "</Union><LocalQueue><Name>q2</Name><MessageType>json</MessageType></LocalQueue></SOW>\n"
      "<Logging><Target><Protocol>stdout</Protocol><Level>info</Level></Target></Logging>\n");
  EXPECT_EQ(text, "");
  const zarn_config_data& data = zarn_config_data::global();
  EXPECT_EQ(rendered(data),
            "Name=full\nProcessName=fullproc\nGroup=g\nEnvironment=e\nDescription=d\n"
            "ConfigValidation=1\nRegexTopicSupport=0\nCustomThreadNames=1\nStringLiteralRawDefault=0\n"
            "EngineHeartbeatInterval=2000000000\nSOWStatsInterval=0 (invalid)\nMiniDumpFileMask=384\n"
            "maxExpiration=18446659200000000000\nMessageMemoryLimit=2147483648\nMessageDiskLimit=2147483648\n"
            "MessageDiskPath=/var/tmp\nClientMessageAgeLimit=1000000000\nClientMaxCapacity=0.2\n"
            "messageTypes=fix,nvfix,bflat,msgpack,xml,json,bson,binary,ascii,custom\n"
            "protocols=internal,embedded,fix,nvfix,soap,xml,json,websocket,fix-session,zarn-replication,zarn,p1\n"
            "modules=m1\nfunctions=f1\ntransports=a,b,r,sql\nviewDefinitions=v\nconflatedTopics=c1,c2\nunionTopics=u\n"
            "queueDefinitions=q1,q2\nreplicationDestinations=\nAdmin=:memory:,ws://,127.0.0.1:9090\n"
            "loggingTargets=1\nactions=1\n"
            "Authentication=m1\nEntitlement=zarn-default-entitlement-module\n");
  EXPECT_EQ(data.messageTypes[5].Module.value, "m1");
  EXPECT_TRUE(data.isValidMessageType("custom"));
  EXPECT_EQ(fake.registrations, (texts{"tls table",
                                       "library zarn-security-crypto libcrypto.so Library=libcrypto.so",
                                       "bind crypto",
                                       "library zarn-security-openssl libssl.so Library=libssl.so",
                                       "bind ssl",
                                       "module m1 libm1.so",
                                       "function f1 m1 s 18446744073709551615",
                                       "authentication '' m1",
                                       "authentication module of ''",
                                       "authentication 'zarn-admin' m1",
                                       "entitlement 'zarn-admin' zarn-default-entitlement-module",
                                       "message types",
                                       "authentication 'a' m1",
                                       "entitlement 'a' zarn-default-entitlement-module",
                                       "authentication 'b' m1",
                                       "entitlement 'b' zarn-default-entitlement-module",
                                       "authentication 'r' m1",
                                       "entitlement 'r' m1",
                                       "bind 127.0.0.1:9090",
                                       "authentication 'sql' m1",
                                       "entitlement 'sql' zarn-default-entitlement-module",
                                       "entitlement 'zarn-replication' m1",
                                       "entitlement 'zarn-replication-secure' m1",
                                       "action On:zarn-action-on-schedule Do:zarn-action-do-rotate-logs"}));
  // The shared spool path is cleared once; the replication transport has none of its own.
  EXPECT_EQ(fake.removals, (std::vector<std::pair<std::string, std::string>>{
                               {"full", "/var/tmp"}, {"full", spool.c_str()}, {"full", "/var/tmp"}}));
}

TEST_F(DocumentExtractionTest, OutOfRangeSettingsAreResetAndBrokenOnesReportedInOrder) {
  const std::string text = load(
      "<Name>first</Name>\n<Name>second</Name>\n<ProcessName>sixteen-bytes-xx</ProcessName>\n"
      "<MessageMemoryLimit>8GB</MessageMemoryLimit>\n<ClientMessageAgeLimit>50ms</ClientMessageAgeLimit>\n"
      "<ClientMaxCapacity>150%</ClientMaxCapacity>\n<Transports>\n"
      "<Transport><Name>r1</Name><Type>zarn-replication</Type></Transport>\n"
      "<Transport><Name>r2</Name><Type>zarn-replication</Type></Transport>\n"
      "<Transport><Name>r3</Name><Type>zarn-replication-secure</Type></Transport>\n"
      "</Transports>\n<MessageDiskpath>/x</MessageDiskpath>\n");
  EXPECT_EQ(text,
            "Warning: Name appears multiple times unexpectedly [config.xml line 3].\n\n"
            "Warning: found multiple configuration values for /ZARNConfig/Name\n\n"
            "Warning: ZARNConfig.ProcessName on config.xml line 4 is longer than 15 bytes and may appear truncated "
            "in some tools.\n\n"
            "Warning: Global MessageMemoryLimit was reset to 7GB to meet the maximum threshold.\n\n"
            "Warning: Global ClientMessageAgeLimit was reset to 100ms to meet the minimum requirement.\n\n"
            "Warning: Global ClientMaxCapacity was reset to 100% to meet the maximum threshold.\n\n"
            "Error: The config has two 'zarn-replication' transports defined, one on config.xml line 9 and "
            "another on config.xml line 10.\n"
            "Error: The config has two 'zarn-replication' transports defined, one on config.xml line 9 and "
            "another on config.xml line 11.\n");
  EXPECT_EQ(zarn::zarn_config::errorCount(), 2u);
  const zarn_config_data& data = zarn_config_data::global();
  EXPECT_EQ(data.Name.value, "first");
  EXPECT_EQ(data.MessageMemoryLimit.value, 7ull << 30);
  EXPECT_EQ(data.ClientMessageAgeLimit.value, 100000000u);
  EXPECT_DOUBLE_EQ(data.ClientMaxCapacity.value, 1.0);
}

TEST_F(DocumentExtractionTest, LimitsAtTheirEdgesAndWithoutValidationGiveNoWarning) {
  const char* const bodies[] = {
      "<Name>n</Name><ProcessName>fifteen-bytes-x</ProcessName><ClientMessageAgeLimit>100ms</ClientMessageAgeLimit>"
      "<ClientMaxCapacity>100%</ClientMaxCapacity>\n",
      "<Name>n</Name><ConfigValidation>false</ConfigValidation><ProcessName>sixteen-bytes-xx</ProcessName>"
      "<ClientMessageAgeLimit>1ms</ClientMessageAgeLimit><ClientMaxCapacity>0%</ClientMaxCapacity>\n",
  };
  for (const char* body : bodies) EXPECT_EQ(reload(body), "") << body;
}

TEST_F(DocumentExtractionTest, UnderTheMemoryCheckerValidationIsOffWhateverTheFileSays) {
  env.set("ZARN_VALGRIND", "1");
  EXPECT_EQ(load("<Name>n</Name><ConfigValidation>true</ConfigValidation><ClientMaxCapacity>0%</ClientMaxCapacity>\n"),
            "");
  EXPECT_FALSE(zarn::zarn_config::isValidationEnabled());
  EXPECT_FALSE(zarn_config_data::global().ConfigValidation._isValid);
}

TEST_F(DocumentExtractionTest, ZeroCapacityIsRaisedToTheMinimum) {
  EXPECT_EQ(load("<Name>n</Name><ClientMaxCapacity>0%</ClientMaxCapacity>\n"),
            "Warning: Global ClientMaxCapacity was reset to .01% to meet the minimum requirement.\n\n");
  EXPECT_DOUBLE_EQ(zarn_config_data::global().ClientMaxCapacity.value, 0.0001);
}

TEST_F(DocumentExtractionTest, RepeatedModuleAndProtocolNamesAreReportedInTheirListsOrder) {
  EXPECT_EQ(load("<Name>n</Name>\n<Modules><Module><Name>m</Name><Library>a.so</Library></Module>\n"
                 "<Module><Name>m</Name><Library>b.so</Library></Module></Modules>\n"
                 "<Protocols><Protocol><Name>zarn</Name><Module>zarn</Module></Protocol></Protocols>\n"),
            "Error: Module.Name on config.xml line 3 and config.xml line 4 have the same value of 'm'. They must be "
            "unique.\n"
            "Error: Protocol.Name on this configuration and config.xml line 5 have the same value of 'zarn'. They "
            "must be unique.\n");
}

// The administrative SQL access takes the first tcp websocket transport of its name without a MessageType.
TEST_F(DocumentExtractionTest, AdminSQLTransportIsCompletedFromTheTransportItNames) {
  fake.protocols = {{"zarn", "zarn"}, {"websocket", "websocket"}};
  const std::string sql = "<Name>sql</Name><Type>tcp</Type><Protocol>websocket</Protocol>";
  const std::string secure = "<Certificate>" + files.write("cert.pem", "x") + "</Certificate>";
  struct sql_case {
    std::string admin;
    std::string transports;
    std::string report;
    std::string scheme;
    std::string address;
  };
  const sql_case cases[] = {
      {"", "<Transport>" + sql + secure + "<InetAddr>127.0.0.1:9001</InetAddr></Transport>", "", " (unset)",
       " (unset)"},
      {"<SQLTransport>sql</SQLTransport>",
       "<Transport>" + sql + secure + "<InetAddr>127.0.0.1:9001</InetAddr></Transport>", "", "wss://",
       "127.0.0.1:9001"},
      {"<SQLTransport>sql</SQLTransport><SQLTransportInetAddr>db:1</SQLTransportInetAddr>",
       "<Transport>" + sql + "</Transport>", "", "ws://", "db:1"},
      {"<SQLTransport>sql</SQLTransport>",
       "<Transport>" + sql + "<MessageType>json</MessageType></Transport><Transport>" + sql + "</Transport>",
       "Error: The Admin.SQLTransport should not define a MessageType.\n", "ws://", " (unset)"},
      {"<SQLTransport>sql</SQLTransport>", "<Transport>" + sql + "<MessageType>json</MessageType></Transport>",
       "Error: The Admin.SQLTransport should not define a MessageType.\n"
       "Error: Could not find Admin.SQLTransport match for 'sql'.\n",
       " (unset)", " (unset)"},
      {"<SQLTransport>other</SQLTransport>", "<Transport>" + sql + "</Transport>",
       "Error: Could not find Admin.SQLTransport match for 'other'.\n", " (unset)", " (unset)"},
  };
  for (const sql_case& c : cases) {
    EXPECT_EQ(reload("<Name>n</Name>\n<Admin>" + c.admin + "</Admin>\n<Transports>" + c.transports + "</Transports>\n"),
              c.report)
        << c.admin << c.transports;
    const zarn::zarn_config::tAdmin& admin = zarn_config_data::global().Admin;
    EXPECT_EQ(described(admin.SQLTransportScheme), c.scheme) << c.admin << c.transports;
    EXPECT_EQ(described(admin.SQLTransportInetAddr), c.address) << c.admin << c.transports;
  }
}

// Opening the test file fails in every directory named "archive".
int openRefusingArchive(const char* path, int flags, mode_t mode) {
  if (std::string(path).find("/archive/") != std::string::npos) {
    errno = EROFS;
    return -1;
  }
  return ::open(path, flags, mode);
}

TEST_F(DocumentExtractionTest, ArchivingActionsNeedAWritableJournalArchiveDirectory) {
  zarn::zarn_config::journal_write_calls calls = zarn::zarn_config::systemJournalWriteCalls();
  calls.open = openRefusingArchive;
  const zarn::zarn_config::scoped_journal_write_calls refusing(calls);
  const std::string body =
      "<Name>n</Name>\n<TransactionLog><JournalDirectory>" + files.root() +
      "/journal</JournalDirectory><JournalArchiveDirectory>" + files.root() +
      "/archive</JournalArchiveDirectory></TransactionLog>\n<Actions>\n"
      "<Action><On><Module>zarn-action-on-schedule</Module></On>"
      "<Do><Module>zarn-action-do-archive-journal</Module></Do><Do><Module>zarn-action-do-archive-journal</Module></Do>"
      "</Action>\n"
      "<Action><On><Module>zarn-action-on-schedule</Module></On>"
      "<Do><Module>zarn-action-do-rotate-logs</Module></Do></Action>\n"
      "</Actions>\n";
  EXPECT_EQ(load(body),
            "Error: Do.Module 'zarn-action-do-archive-journal' on config.xml line 5 not allowed with read-only "
            "transaction log journal archive directory: .\n\n");
  calls.open = zarn::zarn_config::systemJournalWriteCalls().open;
  EXPECT_EQ(reload(body), "");
}

TEST_F(DocumentExtractionTest, PeersReceiveTheConfigurationCompletedWithSecretsMasked) {
  EXPECT_EQ(load("<Name>n</Name>\n<Modules><Module><Name>m</Name><Library>libm.so</Library>"
                 "<Options><User>u</User><Password>p</Password></Options></Module></Modules>\n"
                 "<Transports><Transport><Name>r</Name><Type>zarn-replication</Type>"
                 "<InetAddr>127.0.0.1:19555</InetAddr><PrivateKey>/keys/k.pem</PrivateKey></Transport></Transports>\n"),
            "");
  const std::string text = zarn::zarn_config::asProprietaryString().c_str();
  EXPECT_EQ(
      text,
      "<?xml version=\"1.0\"?>\n<ZARNConfig>\n<Name>n</Name>\n<Modules><Module><Name>m</Name><Library>libm.so</Library>"
      "<Options><User>********</User><Password>********</Password></Options></Module></Modules>\n"
      "<Transports><Transport><Name>r</Name><Type>zarn-replication</Type>"
      "<InetAddr>127.0.0.1:19555</InetAddr><PrivateKey>********</PrivateKey></Transport></Transports>\n"
      "  <ZARNProprietary>\n    <LogonVersion>12</LogonVersion>\n  "
      "<ZARNVersion>5.3.5.25</ZARNVersion>\n  </ZARNProprietary>\n\n</ZARNConfig>\n");
}

TEST_F(DocumentExtractionTest, AReplicationDestinationAloneMakesTheTextForPeers) {
  EXPECT_EQ(load("<Name>n</Name>\n<Replication><Destination><Name>A</Name><SyncType>async</SyncType>"
                 "<Transport><Type>zarn-replication</Type><InetAddr>peer:9007</InetAddr></Transport>"
                 "<Topic><Name>.*</Name><MessageType>json</MessageType></Topic></Destination></Replication>\n"),
            "");
  EXPECT_EQ(names(zarn_config_data::global().replicationDestinations), "A");
  EXPECT_NE(zarn::zarn_config::asProprietaryString(), "");
}

TEST_F(DocumentExtractionTest, WithoutReplicationNoTextIsMadeForPeers) {
  EXPECT_EQ(load("<Name>n</Name>\n"), "");
  EXPECT_EQ(zarn::zarn_config::asProprietaryString(), "");
}

using PeerExtractionTest = zarn_config_test::OutsideGlobalLoadTest;

TEST_F(PeerExtractionTest, APeersReplicationTransportRegistersNoEntitlement) {
  zarn_config_data peer;
  ASSERT_TRUE(
      peer.parse("<ZARNConfig><Name>peer</Name><Transports><Transport><Name>r</Name>"
                 "<Type>zarn-replication</Type></Transport></Transports></ZARNConfig>"));
  EXPECT_EQ(names(peer.transports), "r");
  EXPECT_EQ(names(peer.messageTypes), "fix,nvfix,bflat,msgpack,xml,json,bson,binary,ascii");
  // Only the process-wide set-ups that do not depend on the text.
  EXPECT_EQ(fake.registrations, (texts{"tls table", "message types"}));
  EXPECT_TRUE(fake.removals.empty());
}

TEST_F(DocumentExtractionTest, InAValidatedLoadTheFirstErrorEndsStartUp) {
  const std::string path = files.write("config.xml",
                                       "<ZARNConfig><Name>n</Name><Transports>\n"
                                       "<Transport><Name>r1</Name><Type>zarn-replication</Type></Transport>\n"
                                       "<Transport><Name>r2</Name><Type>zarn-replication</Type></Transport>\n"
                                       "</Transports></ZARNConfig>\n");
  EXPECT_EXIT(zarn::zarn_config::start(path.c_str(), true), ::testing::ExitedWithCode(1),
              "Error: The config has two 'zarn-replication' transports defined, one on config.xml line 2 and "
              "another on config.xml line 3.");
}

}  // namespace
