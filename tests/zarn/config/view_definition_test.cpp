#include "zarn/config/view_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "fake_config_services.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::fake_config_services;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using messages = std::vector<zarn_string>;

// Name and message type on line 2; a case's underlying topic or joins from line 3.
const std::string kView = "<Name>v</Name><MessageType>json</MessageType>\n";
// One projection and one grouping field, on the line where they are put.
const std::string kFields = "<Projection><Field>p</Field></Projection><Grouping><Field>g</Field></Grouping>";

// Views built with a manager that knows a few message types, inside an error sink, with services whose
// answers the test chooses.
class ViewDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    zarn::zarn_config_data::global().validMessageTypes = {"fix", "json"};
    zarn::zarn_config_data::global().messageTypes = {{"fix", "fix"}, {"json", "json"}};
  }
  void TearDown() override { terminate(); }

  tViewDefinition view(const std::string& children) {
    _document = std::make_unique<test_document>("<ViewDefinition>\n" + children + "\n</ViewDefinition>");
    return tViewDefinition(_document->root());
  }

  fake_config_services fake;
  scoped_config_services services{fake};
  config_error_sink sink;

 private:
  std::unique_ptr<test_document> _document;
};

TEST_F(ViewDefinitionTest, APlainViewTakesItsDefaults) {
  const tViewDefinition v = view(kView + "<UnderlyingTopic>t</UnderlyingTopic>\n" + kFields);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_EQ(v.SlabSize.value, 1u << 20);
  EXPECT_EQ(v.Concurrency.value, 1u);
  EXPECT_FALSE(v.JoinNullEquivalency._value);
  EXPECT_FALSE(v.HugePages._value);
  EXPECT_EQ(v.KeyDomain.value, "v");
  EXPECT_EQ(v.IncrementSize.value, 10000u);
  EXPECT_FALSE(v.Conflation.set);
  EXPECT_EQ(v.Projection.size(), 1u);
  EXPECT_EQ(v.Grouping.size(), 1u);
}

struct message_case {
  std::string children;
  messages errors;
};

TEST_F(ViewDefinitionTest, ChecksReportInTheirOrder) {
  const std::string syntax = " Permitted syntax must follow the form: '[topic1]./field'='[topic2]./field'";
  const std::vector<message_case> cases = {
      {kView + "<UnderlyingTopic>t</UnderlyingTopic>\n<Projection><Field>p</Field></Projection>",
       {"ViewDefinition on line 1 needs to specify a Grouping/Field."}},
      {"<Topic>v</Topic>\n" + kFields,
       {"ViewDefinition on line 1 needs to specify a UnderlyingTopic.",
        "ViewDefinition on line 1 needs to specify a MessageType.",
        "ViewDefinition.MessageType on line 1 must be one of the following:\n  - fix\n  - json\n"}},
      {kView + "<UnderlyingTopic>x<Join>a./k=b./k</Join></UnderlyingTopic>\n" + kFields,
       {"ViewDefinition on line 1 is incorrectly placed."}},
      {kView + "<UnderlyingTopic>\n  <Join>a./k = [fix].[b]./k</Join>\n</UnderlyingTopic>\n" + kFields, {}},
      {kView +
           "<UnderlyingTopic>\n<Join>a./k</Join>\n<Join>a./k=a./j</Join>\n<Join>a./k=b</Join>\n</UnderlyingTopic>\n" +
           kFields,
       {"ViewDefinition.Join on line 4 was not a valid topic." + syntax,
        "ViewDefinition.Join on line 5 is a self-join. Self-joins are not permitted.",
        "ViewDefinition.Join on line 6 was not a valid topic." + syntax}},
      {kView + "<UnderlyingTopic><Join>a./k=b./k</Join></UnderlyingTopic><Filter>/x = 1</Filter>\n" + kFields,
       {"ViewDefinition on line 1 cannot specify both Joins and a Filter."}},
      {kView + "<UnderlyingTopic>t</UnderlyingTopic>\n<Conflation>inline</Conflation>" + kFields, {}},
      {kView + "<UnderlyingTopic>t</UnderlyingTopic>\n<Conflation>later</Conflation>" + kFields,
       {"ViewDefinition has an invalid Conflation value of later on line 4.\n"}},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.children);
    sink.errors.clear();
    view(c.children);
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_TRUE(sink.warnings.empty());
  }
}

TEST_F(ViewDefinitionTest, ProjectionFieldsMustCompileAndNameTopicsAndPathsProperly) {
  fake.projectionsCompile = false;
  fake.nonDeterministicAggregate = true;
  fake.fieldReferences["p"] = {"/plain", "./f", "t./f"};
  view(kView + "<UnderlyingTopic>t</UnderlyingTopic>\n" + kFields);
  const std::string prefix = "ViewDefinition.Projection/Field on line 4";
  const std::string grouping = "ViewDefinition.Grouping/Field on line 4";
  EXPECT_EQ(
      sink.errors,
      (messages{prefix + " has an invalid clause. 'p'",
                prefix + " computes an aggregate over a non-deterministic function, which is not supported. 'p'",
                prefix + " was not a valid topic (it is empty). Permitted formats are one of: '[topic]./field', "
                         "'topic./field', or '[topic].[/field]'.",
                prefix + " ()  was not a valid XPath (it is empty).", grouping + " has an invalid clause. 'g'",
                grouping + " computes an aggregate over a non-deterministic function, which is not supported. 'g'"}));
}

TEST_F(ViewDefinitionTest, OutputFieldsMustBeUniqueAndGroupingFieldsMayNotRename) {
  fake.outputFields = {"/x"};
  fake.projectionKinds = {zarn::zarn_expression_parser::kAliasClause};
  view(kView + "<UnderlyingTopic>t</UnderlyingTopic>\n" +
       "<Projection><Field>a AS /x</Field>\n<Field>b AS /x</Field></Projection><Grouping><Field>g</Field></Grouping>");
  EXPECT_EQ(sink.errors,
            (messages{"ViewDefinition.Field on line 5 has a duplicate definition for field '/x'. It must be unique.",
                      "ViewDefinition.Grouping/Field on line 5 may not include an AS clause. 'g'"}));
}

TEST_F(ViewDefinitionTest, FieldsMayReadOnlyTheUnderlyingTopics) {
  fake.qualifiedReferences["p"] = {{"a", "/f", ""}, {"c", "/f", ""}, {"", "/g", ""}, {"b", "/h", "fix"}};
  fake.qualifiedReferences["g"] = {{"a", "/f", "fix"}};
  view(kView + "<UnderlyingTopic><Join>a./k = [fix].[b]./k</Join></UnderlyingTopic>\n" + kFields);
  EXPECT_EQ(sink.errors,
            (messages{"ViewDefinition.Field (c) on line 4 does not match any topic in the UnderlyingTopic clause.",
                      "ViewDefinition.Field (/g) on line 4 does not match any topic in the UnderlyingTopic clause.",
                      "ViewDefinition.Field (a) on line 4 does not match any topic in the UnderlyingTopic clause."}));
  sink.errors.clear();
  fake.qualifiedReferencesParse = false;
  // A single underlying topic takes every unqualified reference; qualified ones must name it.
  view(kView + "<UnderlyingTopic>t</UnderlyingTopic>\n" + kFields);
  const std::string prefix = "ViewDefinition.Field";
  const std::string mismatch = " on line 4 does not match any topic in the UnderlyingTopic clause.";
  EXPECT_EQ(sink.errors,
            (messages{prefix + " on line 4 is invalid.", prefix + " (a)" + mismatch, prefix + " (c)" + mismatch,
                      prefix + " (b)" + mismatch, prefix + " on line 4 is invalid.", prefix + " (a)" + mismatch}));
}

TEST_F(ViewDefinitionTest, WithoutValidationJoinsAreNotCheckedButTheirPlacementIs) {
  scoped_validation_disabled disabled;
  fake.projectionsCompile = false;
  view(kView + "<UnderlyingTopic><Join>a./k</Join></UnderlyingTopic><Filter>/x = 1</Filter>\n" + kFields +
       "<Conflation>x</Conflation>");
  EXPECT_EQ(sink.errors, (messages{"ViewDefinition on line 1 cannot specify both Joins and a Filter.",
                                   "ViewDefinition has an invalid Conflation value of x on line 4.\n"}));
}

}  // namespace
