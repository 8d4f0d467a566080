#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "fake_config_services.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/config_replication_protocol.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/config/zarn_config_node.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::fake_config_services;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using errors = std::vector<zarn_string>;

// A TopicDefinition element on line 1 whose children start on line 2, checked inside an error sink with
// services whose answers the test chooses.
class NodeChecksTest : public ::testing::Test {
 protected:
  NodeChecksTest()
      : _document(
            "<TopicDefinition>\n<Value>b</Value>\n<Value>a</Value>\n<Value>b</Value>\n<Value>b</Value>\n"
            "</TopicDefinition>"),
        node(_document.root()) {}

  static zarn_config_string value(const char* text, const char* name = "Child", std::int32_t line = 7) {
    return zarn_config_string(text, name, line);
  }

 private:
  test_document _document;

 protected:
  zarn_config_node node;
  fake_config_services fake;
  scoped_config_services services{fake};
  config_error_sink sink;
};

TEST_F(NodeChecksTest, OneOfAcceptsOnlyAnExactAllowedText) {
  node.checkOneOf("Semantics", value("fifo"), {"fifo", "lifo"});
  node.checkOneOf("Semantics", value("FIFO"), {"fifo", "lifo"});
  node.checkOneOf("Semantics", value("fifo"), {});
  EXPECT_EQ(sink.errors, (errors{"TopicDefinition.Semantics on line 7 must be one of [fifo,lifo].",
                                 "TopicDefinition.Semantics on line 7 must be one of []."}));
}

TEST_F(NodeChecksTest, OneOrMoreOfReportsEachPieceThatIsNotAllowed) {
  node.checkOneOrMoreOf("Options", value("a,,b"), {"a", "b"});
  node.checkOneOrMoreOf("Options", value("a,x,y,b,"), {"a", "b"});
  node.checkOneOrMoreOf("Options", value("b, a"), {"a", "b"});
  const zarn_string text = "TopicDefinition.Options on line 7 must be one or more of [a,b].";
  EXPECT_EQ(sink.errors, (errors{text, text, text, text}));
}

TEST_F(NodeChecksTest, UniqueReportsEveryPairOfEqualValues) {
  const std::vector<zarn_config_string> values = {value("b", "Value", 2), value("a", "Value", 3),
                                                  value("b", "Value", 4), value("b", "Value", 5)};
  node.checkUnique("Value", values);
  EXPECT_EQ(sink.errors,
            (errors{
                "TopicDefinition.Value on line 2 and line 4 have the same value of 'b'. They must be unique.",
                "TopicDefinition.Value on line 2 and line 5 have the same value of 'b'. They must be unique.",
                "TopicDefinition.Value on line 4 and line 5 have the same value of 'b'. They must be unique.",
            }));
}

TEST_F(NodeChecksTest, XPathsMustBeginWithASlash) {
  zarn_config_string blankFirst = value("x", "Key", 3);
  blankFirst.value = " /x";
  node.checkXPaths(
      {value("", "Key", 2), blankFirst, value("x", "Key", 4), value("/ok", "Key", 5), zarn_config_string()});
  EXPECT_EQ(sink.errors,
            (errors{
                "TopicDefinition.Key on line 2 was not a valid XPath (it is empty).",
                "TopicDefinition.Key on line 3 was not a valid XPath (it begins with whitespace).",
                "TopicDefinition.Key on line 4 was not a valid XPath (it should begin with a '/' character).",
            }));
}

TEST_F(NodeChecksTest, ProjectionClausesAndExpressionsAreCheckedOnlyForSetValues) {
  fake.projectionKinds = {87};
  node.checkNoOfPrevious("Enrichment", value("/a OF PREVIOUS"));
  node.checkNoHint("Enrichment", value("/a OF PREVIOUS"));
  fake.projectionKinds = {91};
  node.checkNoHint("Enrichment", value("/a HINT"));
  node.checkNoHint("Enrichment", zarn_config_string());
  fake.projectionsCompile = false;
  node.checkExpression("Enrichment", value("SUM(", "Enrichment"));
  node.checkExpression("Enrichment", zarn_config_string());
  EXPECT_EQ(sink.errors,
            (errors{
                "TopicDefinition.Enrichment on line 7 may not include an OF PREVIOUS clause. '/a OF PREVIOUS'",
                "TopicDefinition.Enrichment on line 7 may not include a HINT clause. '/a HINT'",
                "TopicDefinition.Enrichment on line 7 has an invalid Enrichment expression. 'SUM('",
            }));
  EXPECT_EQ(fake.projections.size(), 4u);
}

TEST_F(NodeChecksTest, AFilterMustBeValidAndDeterministic) {
  for (const int result : {0, -51, -11, -1000}) {
    fake.deterministicFilterResult = result;
    node.checkFilter(value("/a = 1", "Filter"));
  }
  node.checkFilter(zarn_config_string());
  EXPECT_EQ(sink.errors, (errors{
                             "TopicDefinition.Filter on line 7 is a non-deterministic filter.",
                             "TopicDefinition.Filter on line 7 is not a valid filter.",
                             "TopicDefinition.Filter on line 7 is not a valid filter.",
                         }));
  EXPECT_EQ(fake.filters, std::vector<std::string>(4, "/a = 1"));
}

TEST_F(NodeChecksTest, TopicFieldsAreSplitAndTheirPartsChecked) {
  const zarn_string formats = " Permitted formats are one of: '[topic]./field', 'topic./field', or '[topic].[/field]'.";
  const struct {
    const char* text;
    std::pair<const char*, const char*> pair;
    std::vector<zarn_string> errors;
  } cases[] = {
      {"orders./id", {"xml", "orders"}, {}},
      {"[orders]./id", {"xml", "orders"}, {}},
      {"orders.[/order id]", {"xml", "orders"}, {}},
      {"",
       {"xml", ""},
       {"Topic.Key on line 9 was not a valid topic (it is empty)." + formats,
        "Topic.Key on line 9 ()  was not a valid XPath (it is empty)."}},
      {"orders.id",
       {"xml", ""},
       {"Topic.Key on line 9 was not a valid topic" + formats,
        "Topic.Key on line 9 (orders.id)  was not a valid XPath (it should begin with a '/' character)."}},
      {"./id",
       {"xml", ""},
       {"Topic.Key on line 9 was not a valid topic" + formats,
        "Topic.Key on line 9 ()  was not a valid XPath (it is empty)."}},
  };
  for (const auto& c : cases) {
    config_error_sink caseSink;
    std::vector<std::pair<zarn_string, zarn_string>> out = {{"kept", "kept"}};
    zarn_config_node::parseTopicField(c.text, "Topic", "Key", 9, "xml", out);
    ASSERT_EQ(out.size(), 2u) << c.text;
    EXPECT_EQ(out[1].first, c.pair.first) << c.text;
    EXPECT_EQ(out[1].second, c.pair.second) << c.text;
    EXPECT_EQ(caseSink.errors, c.errors) << c.text;
  }
}

TEST_F(NodeChecksTest, MissingElementsAreNamedAgainstTheElementOrTheWholeConfiguration) {
  node.missingElementError("On", false);
  node.missingElementError("On", true);
  node.missingElementsError("Do", std::vector<zarn_config_string>());
  node.missingElementsError("Do", std::vector<zarn_config_string>{value("x")});
  zarn_config_node().missingElementError("Name", false);
  EXPECT_EQ(sink.errors, (errors{"TopicDefinition on line 1 needs to specify a On.",
                                 "TopicDefinition on line 1 needs to specify a Do.",
                                 "The ZARN configuration needs to specify a Name."}));
}

TEST_F(NodeChecksTest, WithValidationDisabledOnlyFiltersTopicFieldsAndMissingElementsAreChecked) {
  const scoped_validation_disabled disabled;
  fake.projectionKinds = {87, 91};
  fake.projectionsCompile = false;
  fake.deterministicFilterResult = -11;
  node.checkOneOf("K", value("x"), {"y"});
  node.checkOneOrMoreOf("K", value("x"), {"y"});
  node.checkUnique("K", {value("x"), value("x")});
  node.checkXPaths({value("x")});
  node.checkNoOfPrevious("K", value("x"));
  node.checkNoHint("K", value("x"));
  node.checkExpression("priority", value("x"));
  node.checkMessageType(value("x"));
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(fake.projections.empty());

  node.checkFilter(value("x", "Filter"));
  std::vector<std::pair<zarn_string, zarn_string>> out;
  zarn_config_node::parseTopicField("x", "Topic", "Key", 2, "json", out);
  node.missingElementError("On", false);
  EXPECT_EQ(sink.errors.size(), 4u);
}

TEST(ReplicationProtocolTest, OnlyTheTwoReplicationTypesAreReplication) {
  using zarn::_zarn_config_detail::isReplicationProtocol;
  EXPECT_TRUE(isReplicationProtocol("zarn-replication"));
  EXPECT_TRUE(isReplicationProtocol("zarn-replication-secure"));
  EXPECT_FALSE(isReplicationProtocol("Zarn-replication"));
  EXPECT_FALSE(isReplicationProtocol("zarn-replication "));
  EXPECT_FALSE(isReplicationProtocol("tcp"));
}

// The configuration manager holds the message types that checkMessageType knows.
class MessageTypeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    zarn::zarn_config_data::global().validMessageTypes = {"xml", "json", "fix"};
  }
  void TearDown() override { terminate(); }
};

TEST_F(MessageTypeCheckTest, AnUnknownMessageTypeListsTheKnownOnesInOrder) {
  const test_document document("<Transport>\n<MessageType>json</MessageType>\n</Transport>");
  const zarn_config_node node(document.root());
  config_error_sink sink;
  node.checkMessageType(zarn_config_string("json", "MessageType", 2));
  node.checkMessageType(zarn_config_string("JSON", "MessageType", 2));
  node.checkMessageType(zarn_config_string());
  const zarn_string list = " must be one of the following:\n  - fix\n  - json\n  - xml\n";
  EXPECT_EQ(sink.errors, (errors{"Transport.MessageType on line 2" + list, "Transport.MessageType on line 1" + list}));
}

}  // namespace
