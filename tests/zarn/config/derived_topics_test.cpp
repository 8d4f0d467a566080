#include "zarn/config/derived_topics.h"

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

// Name, message type and underlying topic on line 2, so that a case's own children start on line 3.
const std::string kConflated = "<Name>c</Name><MessageType>json</MessageType><UnderlyingTopic>u</UnderlyingTopic>\n";

// Conflated and union topics built with a manager that knows a few message types, inside an error sink.
class DerivedTopicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    zarn::zarn_config_data::global().validMessageTypes = {"fix", "json"};
  }
  void TearDown() override { terminate(); }

  template <class Topic>
  Topic build(const std::string& element, const std::string& children) {
    _documents.push_back(std::make_unique<test_document>("<" + element + ">\n" + children + "\n</" + element + ">"));
    return Topic(_documents.back()->root());
  }
  tConflatedTopic conflated(const std::string& children) { return build<tConflatedTopic>("ConflatedTopic", children); }
  void addPattern(const char* topic, const char* messageType, const char* pattern) {
    zarn::_zarn_config_detail::globalImpl()->_regexTopicTable.add(topic, messageType, pattern);
  }

  fake_config_services fake;
  scoped_config_services services{fake};
  config_error_sink sink;

 private:
  std::vector<std::unique_ptr<test_document>> _documents;
};

TEST_F(DerivedTopicTest, AConflatedTopicOverALiteralTopicTakesItsDefaults) {
  tConflatedTopic topic =
      conflated(kConflated + "<HashIndex><Key>/a</Key></HashIndex><HashIndex><Key>/b</Key></HashIndex>");
  populateConflatedTopicPattern(topic);
  EXPECT_EQ(topic.Interval.value, 5000000000u);
  EXPECT_FALSE(topic.HugePages._value);
  EXPECT_EQ(topic.HashIndex.size(), 2u);
  EXPECT_FALSE(topic.topicPattern.set);
  EXPECT_EQ(topic.values["Topic"].value, "c");
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

struct message_case {
  std::string children;
  messages errors;
  messages warnings;
};

TEST_F(DerivedTopicTest, ConflatedTopicChecksReportInTheirOrder) {
  const std::string opening = "TopicFormat for ConflatedTopic 'c' on line 2";
  const std::vector<message_case> cases = {
      {"<Topic>c</Topic>",
       {"ConflatedTopic on line 1 needs to specify a UnderlyingTopic.",
        "ConflatedTopic on line 1 needs to specify a MessageType.",
        "ConflatedTopic.MessageType on line 1 must be one of the following:\n  - fix\n  - json\n"},
       {}},
      {kConflated + "<Interval>10ms</Interval>",
       {},
       {"ConflatedTopic.Interval on line 3 was reset to 100ms to meet the minimum requirement."}},
      {kConflated + "<TopicFormat>%n/%n</TopicFormat>",
       {opening + " must contain only a single %n placeholder for the topic."},
       {}},
      {kConflated + "<TopicFormat>%n</TopicFormat>",
       {opening + " must specify more than only %n to differentiate the conflated topic from the underlying topic."},
       {}},
      {kConflated + "<TopicFormat>c.x</TopicFormat><HashIndex><Key>/a</Key></HashIndex>",
       {opening + " must contain %n as a placeholder for the topic.",
        opening + " cannot contain regular expression characters.",
        "ConflatedTopic 'c' on line 2 specifies HashIndex and TopicFormat which are mutually exclusive (conflated "
        "regex topics don't support HashIndex)."},
       {}},
      {kConflated + "<Filter>x</Filter>\n<Enrichment><Field>a AS /b</Field></Enrichment>",
       {"ConflatedTopic.Filter on line 3 is not a valid filter.",
        "ConflatedTopic.Field on line 4 has an invalid Enrichment expression. 'a AS /b'",
        "ConflatedTopic.Enrichment/Field on line 4 may not include an OF PREVIOUS clause. 'a AS /b'"},
       {}},
      {kConflated + "<UnderlyingTopic>v</UnderlyingTopic>",
       {},
       {"UnderlyingTopic appears multiple times unexpectedly [line 3]."}},
  };
  fake.deterministicFilterResult = -11;
  fake.projectionsCompile = false;
  fake.projectionKinds = {87};
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.children);
    sink.errors.clear();
    sink.warnings.clear();
    const tConflatedTopic topic = conflated(c.children);
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_EQ(sink.warnings, c.warnings);
    EXPECT_EQ(topic.UnderlyingTopic.value, topic.UnderlyingTopic.set ? "u" : "");
  }
}

TEST_F(DerivedTopicTest, AUnionNeedsItsTopicsAndChecksItsEnrichment) {
  fake.projectionsCompile = false;
  const tUnionTopic topic = build<tUnionTopic>(
      "Union", "<Name>n/*</Name><UnderlyingTopic>a|b</UnderlyingTopic>\n<Enrichment><Field>x</Field></Enrichment>");
  EXPECT_EQ(topic.UnderlyingTopic.value, "a|b");
  EXPECT_FALSE(topic.HugePages._value);
  EXPECT_EQ(sink.errors, (messages{"Union on line 1 needs to specify a MessageType.",
                                   "Union.MessageType on line 1 must be one of the following:\n  - fix\n  - json\n",
                                   "Union.Field on line 3 has an invalid Enrichment expression. 'x'"}));
  EXPECT_EQ(sink.warnings, messages{"Union.Name on line 2 has a suffix of '/*' which is a common mistake. Add a '$' "
                                    "to the end to suppress this."});
}

struct pattern_case {
  const char* underlying;
  const char* format;
  const char* pattern;
};

TEST_F(DerivedTopicTest, APatternIsTheFormatWithTheUnderlyingExpressionInPlaceOfItsPlaceholder) {
  const std::vector<pattern_case> cases = {
      {"^orders/.*$", "conflated/%n", "^conflated/orders/.*$"},
      {"^a.*", "c/%n", "^c/a.*"},
      {"a.*", "%n/c", "a.*/c"},
  };
  for (const pattern_case& c : cases) {
    SCOPED_TRACE(c.underlying);
    addPattern(c.underlying, "json", c.underlying);
    tConflatedTopic topic =
        conflated(std::string("<Name>") + c.format + "</Name><MessageType>json</MessageType>" + "<UnderlyingTopic>" +
                  c.underlying + "</UnderlyingTopic><TopicFormat>" + c.format + "</TopicFormat>");
    populateConflatedTopicPattern(topic);
    EXPECT_EQ(topic.topicPattern.value, c.pattern);
  }
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(DerivedTopicTest, ConflatedTopicsChainAndTheFirstEntryForANameStays) {
  addPattern("orders", "json", "^orders/.*$");
  tConflatedTopic first = conflated(
      "<Name>c1</Name><MessageType>json</MessageType><UnderlyingTopic>orders</UnderlyingTopic>"
      "<TopicFormat>one/%n</TopicFormat>");
  tConflatedTopic again = conflated(
      "<Name>c1</Name><MessageType>json</MessageType><UnderlyingTopic>orders</UnderlyingTopic>"
      "<TopicFormat>two/%n</TopicFormat>");
  tConflatedTopic chained = conflated(
      "<Name>c2</Name><MessageType>json</MessageType><UnderlyingTopic>c1</UnderlyingTopic>"
      "<TopicFormat>last/%n</TopicFormat>");
  populateConflatedTopicPattern(first);
  populateConflatedTopicPattern(again);
  populateConflatedTopicPattern(chained);
  EXPECT_EQ(again.topicPattern.value, "^two/orders/.*$");
  EXPECT_EQ(chained.topicPattern.value, "^last/one/orders/.*$");
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(DerivedTopicTest, TheFormatMustBeGivenExactlyWhenTheUnderlyingTopicIsAPattern) {
  addPattern("orders", "json", "^orders/.*$");
  tConflatedTopic missing =
      conflated("<Name>c</Name><MessageType>json</MessageType>\n<UnderlyingTopic>orders</UnderlyingTopic>");
  tConflatedTopic needless = conflated(kConflated + "<TopicFormat>x/%n</TopicFormat>");
  tConflatedTopic withoutPlaceholder = conflated(
      "<Name>c</Name><MessageType>json</MessageType><UnderlyingTopic>orders</UnderlyingTopic>"
      "<TopicFormat>x</TopicFormat>");
  sink.errors.clear();
  populateConflatedTopicPattern(missing);
  populateConflatedTopicPattern(needless);
  populateConflatedTopicPattern(withoutPlaceholder);
  EXPECT_EQ(
      sink.errors,
      (messages{"ConflatedTopic 'c' on line 1 must specify TopicFormat as the UnderlyingTopic is a regex topic "
                "(i.e. it specifies a Pattern).",
                "ConflatedTopic 'c' on line 1 specifies TopicFormat, but the UnderlyingTopic is not a regex topic "
                "(i.e. it doesn't specify a Pattern)."}));
  EXPECT_FALSE(missing.topicPattern.set);
  EXPECT_EQ(withoutPlaceholder.topicPattern.value, "x");
}

TEST_F(DerivedTopicTest, WithoutValidationOnlyTheAlwaysRunChecksReport) {
  scoped_validation_disabled disabled;
  fake.projectionsCompile = false;
  conflated(
      "<Name>c</Name><MessageType>xml</MessageType>\n<Interval>1ms</Interval><TopicFormat>%n</TopicFormat>"
      "<Enrichment><Field>x</Field></Enrichment>");
  EXPECT_EQ(sink.errors,
            (messages{"ConflatedTopic on line 1 needs to specify a UnderlyingTopic.",
                      "TopicFormat for ConflatedTopic 'c' on line 2 must specify more than only %n to differentiate "
                      "the conflated topic from the underlying topic."}));
  EXPECT_TRUE(sink.warnings.empty());
}

}  // namespace
