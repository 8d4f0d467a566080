#include "zarn/config/queue_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "fake_config_services.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::fake_config_services;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using messages = std::vector<zarn_string>;

// Name and message type on line 2, so that a case's own children start on line 3.
const std::string kNamed = "<Name>q</Name><MessageType>json</MessageType>\n";
constexpr std::uint64_t kSecond = 1000000000ull;
constexpr std::uint64_t kMillisecond = 1000000ull;

// Queue definitions built with a manager that knows a few message types, inside an error sink, with
// services whose answers the test chooses.
class QueueDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    zarn::zarn_config_data::global().validMessageTypes = {"json", "nvfix"};
  }
  void TearDown() override { terminate(); }

  tQueueDefinition queue(const std::string& children, const std::string& element = "Queue") {
    _document = std::make_unique<test_document>("<" + element + ">\n" + children + "\n</" + element + ">");
    return tQueueDefinition(_document->root());
  }

  fake_config_services fake;
  scoped_config_services services{fake};
  config_error_sink sink;

 private:
  std::unique_ptr<test_document> _document;
};

TEST_F(QueueDefinitionTest, ANamedQueueTakesEveryDefault) {
  const tQueueDefinition q = queue("<Name>orders</Name><MessageType>json</MessageType>");
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_EQ(q.UnderlyingTopic.value, "orders");
  EXPECT_EQ(q.DefaultPublishTarget.value, "orders");
  EXPECT_EQ(q.Semantics.value, "at-least-once");
  EXPECT_EQ(q.FairnessModel.value, "proportional");
  EXPECT_EQ(q.ExpirationModel.value, "default");
  EXPECT_EQ(q.RecoveryPoint.value, "epoch");
  EXPECT_EQ(q.Leasing.value, "sublet");
  EXPECT_EQ(q.MaxPerSubscriptionBacklog.value, 1u);
  EXPECT_EQ(q.StatsInterval.value, 5u);
  EXPECT_EQ(q.MaxTransferRequestDelay.value, 5 * kSecond);
  for (bool valid :
       {q.LeasePeriod.valid, q.Expiration.valid, q.MaxBacklog.valid, q.TargetQueueDepth.valid, q.MaxDeliveries.valid,
        q.MaxCancels.valid, q.DeferredAckExpiration.valid, q.FileBackedMetadata._isValid, q.Priority.set}) {
    EXPECT_FALSE(valid);
  }
  EXPECT_FALSE(q.LocalQueue._value);
  EXPECT_EQ(q.values["Topic"].value, "orders");
  EXPECT_EQ(q.values["Semantics"].name, "unknown");
  EXPECT_EQ(q.values["StatsInterval"].value, "5");
  EXPECT_TRUE(fake.bookmarkQueries.empty());
}

TEST_F(QueueDefinitionTest, EveryElementNameBuildsAQueue) {
  EXPECT_TRUE(queue(kNamed, "LocalQueue").LocalQueue._value);
  EXPECT_FALSE(queue(kNamed, "QueueDefinition").LocalQueue._value);
  const tQueueDefinition group = queue(kNamed + "<InitialOwner>a</InitialOwner>", "GroupLocalQueue");
  EXPECT_FALSE(group.LocalQueue._value);
  EXPECT_EQ(group.InitialOwner.value, "a");
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(QueueDefinitionTest, TopicNamesTheQueueWhenNameIsAbsent) {
  const tQueueDefinition byTopic = queue("<Topic>t</Topic><MessageType>json</MessageType>");
  EXPECT_EQ(byTopic.Name.value, "t");
  EXPECT_EQ(byTopic.DefaultPublishTarget.value, "t");
  const tQueueDefinition both = queue("<Topic>t</Topic><Name>n</Name><MessageType>json</MessageType>");
  EXPECT_EQ(both.Name.value, "n");
  EXPECT_EQ(both.values["Topic"].value, "t");
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(QueueDefinitionTest, SemanticsDecideTheFairnessDefault) {
  const tQueueDefinition atMostOnce = queue(kNamed + "<Semantics>at-most-once</Semantics>");
  EXPECT_EQ(atMostOnce.FairnessModel.value, "round-robin");
  const tQueueDefinition empty = queue(kNamed + "<Semantics></Semantics>");
  EXPECT_EQ(empty.Semantics.value, "at-least-once");
  const tQueueDefinition blank = queue(kNamed + "<Semantics>  </Semantics>");
  EXPECT_TRUE(blank.Semantics.set);
  EXPECT_EQ(blank.Semantics.value, "");
  EXPECT_EQ(blank.FairnessModel.value, "proportional");
  EXPECT_TRUE(sink.errors.empty());
}

struct message_case {
  std::string children;
  messages errors;
  messages warnings;
  std::string element = "Queue";
};

TEST_F(QueueDefinitionTest, ChecksReportInTheirOrder) {
  const std::vector<message_case> cases = {
      {"<MessageType>json</MessageType>",
       {"Queue on line 1 needs to specify a Name.", "Queue on line 1 needs to specify a UnderlyingTopic."},
       {}},
      {"<Name>a.b</Name>",
       {"Queue.Name on line 2 has regular expression characters which are not allowed in a message queue topic name.",
        "Queue on line 1 needs to specify a MessageType.", "Queue on line 1 needs to specify a DefaultPublishTarget.",
        "Queue.MessageType on line 1 must be one of the following:\n  - json\n  - nvfix\n"},
       {}},
      {kNamed + "<RecoveryPoint>yesterday</RecoveryPoint><FairnessModel>fair</FairnessModel>\n"
                "<Semantics>twice</Semantics><Leasing>loose</Leasing>\n<ExpirationModel>never</ExpirationModel>",
       {"Queue.RecoveryPoint on line 3 must be one of 'epoch', 'now', 'creation' or valid bookmark.\n",
        "Queue.FairnessModel on line 3 must be one of 'fast', 'round-robin' or 'proportional'.\n",
        "Queue.Semantics on line 4 must be 'at-least-once' or 'at-most-once'.\n",
        "Queue.Leasing on line 4 must be 'strict' or 'sublet'.\n",
        "Queue.ExpirationModel on line 5 must be one of 'default', 'queue', 'latest', or 'earliest'.\n"},
       {}},
      {kNamed +
           "<Semantics>at-most-once</Semantics><FairnessModel>fast</FairnessModel>\n<LeasePeriod>500ms</LeasePeriod>",
       {"Queue.FairnessModel on line 3 must be 'round-robin' when Semantics is 'at-most-once'.\n",
        "Queue.LeasePeriod on line 4 must not be set when Semantics is 'at-most-once'.\n"},
       {"Queue.LeasePeriod on line 4 was reset to 1s to meet the minimum requirement."}},
      {kNamed + "<Expiration>10ms</Expiration><MaxBacklog>0</MaxBacklog>\n<MaxQueueDepth>100</MaxQueueDepth>",
       {"Queue.MaxQueueDepth on line 4 has been replaced with TargetQueueDepth.\n"},
       {"Queue.Expiration on line 3 was reset to 1s to meet the minimum requirement.",
        "Queue.MaxBacklog on line 3 was reset to 1 to meet the minimum requirement."}},
      {kNamed + "<TargetQueueDepth>10</TargetQueueDepth>\n<MaxPerSubscriptionBacklog>5000</MaxPerSubscriptionBacklog>",
       {"Queue.TargetQueueDepth = 1000 on line 0 should be greater than or equal to Queue.MaxPerSubscriptionBacklog "
        "= 5000 on line 4"},
       {"Queue.TargetQueueDepth on line 3 was reset to 1000 to meet the minimum requirement."}},
      {kNamed + "<TargetQueueDepth>2000</TargetQueueDepth>\n<Priority>/p1</Priority>\n"
                "<BarrierExpression>/b = 1</BarrierExpression>",
       {"Queue.Priority on line 4 is not allowed when using TargetQueueDepth.",
        "Queue.BarrierExpression on line 5 is not allowed when using TargetQueueDepth."},
       {}},
      {kNamed + "<InitialOwner>me</InitialOwner>",
       {"LocalQueue.InitialOwner on line 3: only GroupLocalQueue may specify an InitialOwner."},
       {},
       "LocalQueue"},
      {kNamed + "<GroupLocalQueueDomain>d</GroupLocalQueueDomain>",
       {"GroupLocalQueue on line 1 is a GroupLocalQueue, which requires a value for the InitialOwner property."},
       {},
       "GroupLocalQueue"},
      {kNamed + "<Name>again</Name>", {}, {"Name appears multiple times unexpectedly [line 3]."}},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.children);
    queue(c.children, c.element);
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_EQ(sink.warnings, c.warnings);
    sink.errors.clear();
    sink.warnings.clear();
  }
}

TEST_F(QueueDefinitionTest, NonNumericMaxQueueDepthReportsOnlyTheNumberError) {
  queue(kNamed + "<MaxQueueDepth>many</MaxQueueDepth>");
  EXPECT_EQ(sink.errors, messages{"MaxQueueDepth [line 3] is an invalid unsigned numeric value."});
}

TEST_F(QueueDefinitionTest, RecoveryPointAcceptsKeywordsAndBookmarks) {
  fake.validBookmarks = {"1|1|"};
  for (const char* point : {"epoch", "now", "creation", "1|1|"}) {
    EXPECT_EQ(queue(kNamed + "<RecoveryPoint>" + point + "</RecoveryPoint>").RecoveryPoint.value, point);
  }
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(fake.bookmarkQueries, std::vector<std::string>{"1|1|"});
}

struct topic_case {
  std::string children;
  std::string defaultPublishTarget;
  messages errors;
};

TEST_F(QueueDefinitionTest, UnderlyingTopicAndDefaultPublishTargetRules) {
  const std::string regex = "<UnderlyingTopic>^orders/.*</UnderlyingTopic>";
  const std::vector<topic_case> cases = {
      {regex + "<DefaultPublishTarget>orders/new</DefaultPublishTarget>", "orders/new", {}},
      {regex + "<DefaultPublishTarget>trades</DefaultPublishTarget>",
       "trades",
       {"Queue.DefaultPublishTarget on line 3 does not match the Underlying topic regex."}},
      {regex + "<DefaultPublishTarget>orders/.*</DefaultPublishTarget>",
       "orders/.*",
       {"Queue.DefaultPublishTarget on line 3 has regular expression characters which are not allowed in a message "
        "queue default publish target."}},
      {regex, "", {"Queue on line 1 needs to specify a DefaultPublishTarget."}},
      {"<UnderlyingTopic>orders</UnderlyingTopic>", "orders", {}},
      {"<UnderlyingTopic>orders</UnderlyingTopic><DefaultPublishTarget>orders</DefaultPublishTarget>", "orders", {}},
      {"<UnderlyingTopic>orders</UnderlyingTopic><DefaultPublishTarget>x</DefaultPublishTarget>",
       "x",
       {"Queue.DefaultPublishTarget on line 3 is set and does not match non-regex UnderlyingTopic."}},
      {"<UnderlyingTopic>q</UnderlyingTopic>",
       "",
       {"Queue.UnderlyingTopic on line 3 is set and must not match Topic."}},
      {"<DefaultPublishTarget>q</DefaultPublishTarget>", "q", {}},
  };
  for (const topic_case& c : cases) {
    SCOPED_TRACE(c.children);
    const tQueueDefinition q = queue(kNamed + c.children);
    EXPECT_EQ(q.DefaultPublishTarget.value, c.defaultPublishTarget);
    EXPECT_EQ(sink.errors, c.errors);
    sink.errors.clear();
  }
  EXPECT_TRUE(sink.warnings.empty());
}

TEST_F(QueueDefinitionTest, PriorityIsStoredAsAProjectionAndChecked) {
  const tQueueDefinition q = queue(kNamed + "<Priority>/p1 * 2</Priority>");
  EXPECT_EQ(q.Priority.value, "/p1 * 2 AS /p");
  EXPECT_EQ(fake.projections, std::vector<std::string>{"/p1 * 2 AS /p"});
  fake.projectionsCompile = false;
  queue(kNamed + "<Priority>/p1 +</Priority>");
  EXPECT_EQ(sink.errors, messages{"Queue.Priority on line 3 has an invalid priority expression. '/p1 + AS /p'"});
}

TEST_F(QueueDefinitionTest, FiltersAreCheckedEvenWithValidationDisabled) {
  scoped_validation_disabled disabled;
  fake.deterministicFilterResult = -1;
  fake.projectionsCompile = false;
  const tQueueDefinition q = queue(
      "<Name>q</Name><MessageType>none</MessageType>\n<LeasePeriod>10ms</LeasePeriod><Priority>/p</Priority>\n"
      "<Filter>/a</Filter><BarrierExpression>/b</BarrierExpression><Leasing>loose</Leasing>");
  EXPECT_EQ(q.LeasePeriod.value, 10 * kMillisecond);
  EXPECT_EQ(sink.errors, (messages{"Queue.Leasing on line 4 must be 'strict' or 'sublet'.\n",
                                   "Queue.Filter on line 4 is not a valid filter.",
                                   "Queue.BarrierExpression on line 4 is not a valid filter."}));
  EXPECT_TRUE(sink.warnings.empty());
}

}  // namespace
