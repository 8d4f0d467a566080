#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config_test_support.h"
#include "global_element_test.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using namespace zarn::zarn_config;
using zarn::zarn_config_data;
using zarn_config_test::reportedError;
using zarn_config_test::reportedWarning;
using topic_list = std::vector<std::pair<std::string, std::string>>;

std::string topicElement(const std::string& name, const std::string& messageType) {
  return "<Topic><Name>" + name + "</Name><MessageType>" + messageType + "</MessageType></Topic>";
}

// Replication, journal and queue settings placed in the loaded configuration's data, then checked.
class ReplicationChecksTest : public zarn_config_test::GlobalElementTest {
 protected:
  void SetUp() override {
    GlobalElementTest::SetUp();
    data().validMessageTypes = {"json", "xml"};
  }

  static zarn_config_data& data() { return zarn_config_data::global(); }
  static zarn::_zarn_config_detail::_zarn_config_impl& config() { return *zarn::_zarn_config_detail::globalImpl(); }

  // Drops what an earlier row of a table placed.
  static void reset() {
    data().TransactionLog = tTransactionLog();
    data().replicationDestinations.clear();
  }

  // A journal on line 7 recording `topics`.
  void journal(const topic_list& topics) {
    data().TransactionLog.present = true;
    data().TransactionLog.line = 7;
    for (const auto& [name, messageType] : topics) {
      data().TransactionLog.topics.push_back(build<tTransactionLogTopic>(topicElement(name, messageType)).first);
    }
  }

  // A destination whose start tag is on line 1: its name and sync type, then `children` from line 2.
  void destination(const std::string& name, const std::string& syncType, const std::string& children = "") {
    data().replicationDestinations.push_back(
        build<tReplicationDestination>("<Destination><Name>" + name + "</Name><SyncType>" + syncType + "</SyncType>\n" +
                                       children + "</Destination>")
            .first);
  }
  // A destination A replicating one topic whose element is on line 2.
  void replicating(const std::string& name, const std::string& messageType) {
    destination("A", "async", topicElement(name, messageType) + "\n");
  }
  static std::string transport(const std::vector<std::string>& addresses) {
    std::string text = "<Transport><Type>zarn-replication</Type>\n";
    for (const std::string& address : addresses) text += "<InetAddr>" + address + "</InetAddr>\n";
    return text + "</Transport>\n";
  }

  std::string validateReplication() {
    ::testing::internal::CaptureStderr();
    config()._validateReplication();
    return ::testing::internal::GetCapturedStderr();
  }
  std::string validateTransports() {
    ::testing::internal::CaptureStderr();
    config()._validateReplicationTransports();
    return ::testing::internal::GetCapturedStderr();
  }
};

std::string notJournaled(const std::string& name, const std::string& messageType, const std::string& location) {
  return reportedError("Topic '" + name + "' of type '" + messageType +
                       "' needs to be added to the TransactionLog section on " + location + ".");
}

TEST_F(ReplicationChecksTest, NothingIsCheckedWithoutDestinations) { EXPECT_EQ(validateReplication(), ""); }

TEST_F(ReplicationChecksTest, ReplicatedTopicMustBeRecordedByTheJournal) {
  for (const auto& [logged, name, messageType, journaled] :
       std::vector<std::tuple<topic_list, std::string, std::string, bool>>{
           {{{"orders", "json"}}, "orders", "json", true},
           {{{"orders", "xml"}}, "orders", "json", false},
           {{{"trades", "json"}}, "orders", "json", false},
           {{{"ord.*", "json"}}, "orders", "json", true},
           {{{"ord.*", "xml"}}, "orders", "json", false},
           {{{"^fills$", "json"}}, "orders", "json", false},
           {{{"orders", "json"}}, "ord.*", "json", true},
           {{{"orders", "xml"}}, "ord.*", "json", false},
           {{{"trades", "json"}}, "ord.*", "json", false},
           {{{"o.*", "xml"}}, "ord.*", "json", true},
           {{{"trades", "json"}, {"orders", "json"}}, "orders", "json", true},
           {{{"(unclosed", "json"}}, "orders", "json", false},
           {{{"orders", "json"}}, "/ZARN/Config/SOW", "json", true},
           {{}, "/ZARN/Config/SOW", "json", false},
           {{}, "orders", "json", false},
       }) {
    reset();
    journal(logged);
    replicating(name, messageType);
    EXPECT_EQ(validateReplication(), journaled ? "" : notJournaled(name, messageType, "line 7")) << name;
  }
}

TEST_F(ReplicationChecksTest, ReplicationWithoutJournalIsReportedOnceAndTopicsStillChecked) {
  destination("A", "async", topicElement("orders", "json") + "\n" + topicElement("trades", "json") + "\n");
  EXPECT_EQ(validateReplication(), reportedError("TransactionLog definition is required when Replication is enabled.") +
                                       notJournaled("orders", "json", "this configuration") +
                                       notJournaled("trades", "json", "this configuration"));
}

TEST_F(ReplicationChecksTest, StatisticsTopicIsWarnedAboutAndStillNeedsTheJournal) {
  journal({{"orders", "json"}});
  replicating("/ZARN/SOWStats", "json");
  EXPECT_EQ(validateReplication(),
            reportedWarning("Topic '/ZARN/SOWStats' of type 'json' on line 2 is an internal ZARN topic, and will not "
                            "be replicated.") +
                notJournaled("/ZARN/SOWStats", "json", "line 7"));
}

TEST_F(ReplicationChecksTest, StatisticsTopicIsNotWarnedAboutWithoutValidation) {
  journal({{"/ZARN/SOWStats", "json"}});
  replicating("/ZARN/SOWStats", "json");
  const zarn_config_test::scoped_validation_disabled disabled;
  EXPECT_EQ(validateReplication(), "");
}

TEST_F(ReplicationChecksTest, DuplicateAddressesAreReportedInOneError) {
  const std::string duplicate = "192.0.2.10:9005";
  const auto line = [&](const std::string& name, int at) {
    return "Replication Destination '" + name + "' provides a duplicate InetAddr '" + duplicate + "' on line " +
           std::to_string(at) + ". The InetAddr must be distinct across all Replication Destinations.\n";
  };
  for (const auto& [destinations, expected] :
       std::vector<std::pair<std::vector<std::vector<std::string>>, std::string>>{
           {{{duplicate}, {"192.0.2.11:9005"}}, ""},
           {{{duplicate}, {"192.0.2.11:9005", duplicate}}, line("D1", 4)},
           {{{duplicate}, {duplicate}, {duplicate}}, line("D1", 3) + line("D2", 3)},
           {{{duplicate, duplicate}}, line("D0", 4)},
       }) {
    reset();
    journal({});
    for (std::size_t index = 0; index < destinations.size(); ++index) {
      destination("D" + std::to_string(index), "async", transport(destinations[index]));
    }
    EXPECT_EQ(validateReplication(), expected.empty() ? "" : reportedError(expected)) << expected;
  }
}

TEST_F(ReplicationChecksTest, SyncDestinationsPastTheLimitAreEachReported) {
  journal({});
  for (int index = 1; index <= 65; ++index) {
    destination("S" + std::to_string(index), "sync");
    destination("A" + std::to_string(index), "async");
  }
  const auto overLimit = [](const std::string& name) {
    return reportedError("Replication Destination '" + name +
                         "' of sync type 'sync' on line 1 exceeds the max sync replication destination count of 63");
  };
  EXPECT_EQ(validateReplication(), overLimit("S64") + overLimit("S65"));
}

TEST_F(ReplicationChecksTest, LimitIsReportedBeforeTheDestinationsTopics) {
  journal({});
  for (int index = 1; index <= 63; ++index) destination("S" + std::to_string(index), "sync");
  destination("S64", "sync", topicElement("orders", "json") + "\n");
  EXPECT_EQ(validateReplication(),
            reportedError("Replication Destination 'S64' of sync type 'sync' on line 1 exceeds the max sync "
                          "replication destination count of 63") +
                notJournaled("orders", "json", "line 7"));
}

TEST_F(ReplicationChecksTest, EachReplicationTransportNeedsTheJournal) {
  for (const char* type : {"zarn-replication", "tcp", "zarn-replication-secure"}) {
    data().transports.emplace_back();
    data().transports.back().Type = zarn_config_string(type, "Type", 1);
  }
  const std::string missing =
      reportedError("TransactionLog definition required when defining a 'zarn-replication' Transport type.");
  EXPECT_EQ(validateTransports(), missing + missing);
  journal({});
  EXPECT_EQ(validateTransports(), "");
}

TEST_F(ReplicationChecksTest, QueueNeedsBothItsTopicAndItsUnderlyingTopicRecorded) {
  for (const auto& [logged, name, underlying, journaled] :
       std::vector<std::tuple<topic_list, std::string, std::string, bool>>{
           {{{"q1", "json"}, {"orders", "json"}}, "q1", "orders", true},
           {{{"q1", "json"}}, "q1", "orders", false},
           {{{"orders", "json"}}, "q1", "orders", false},
           {{{"q1", "xml"}, {"orders", "xml"}}, "q1", "orders", false},
           {{{"q.*", "json"}}, "q1", "q2", true},
           {{{"q1", "json"}}, "q1", "q.*", true},
           {{{"q1", "json"}, {"o.*", "json"}}, "q1", "ord.*", true},
           {{{"q1", "json"}, {"o.*", "xml"}}, "q1", "ord.*", false},
           {{{"q1", "json"}, {"trades", "json"}}, "q1", "ord.*", false},
           {{}, "q1", "q1", false},
       }) {
    reset();
    journal(logged);
    tQueueDefinition queue = build<tQueueDefinition>("<QueueDefinition/>").first;
    queue.Name = zarn_config_string(name.c_str(), "Name", 1);
    queue.UnderlyingTopic = zarn_config_string(underlying.c_str(), "UnderlyingTopic", 1);
    queue.MessageType = zarn_config_string("json", "MessageType", 1);
    EXPECT_EQ(config()._isQueueJournaled(queue), journaled) << name << " " << underlying;
  }
}

}  // namespace
