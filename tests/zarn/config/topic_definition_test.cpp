#include "zarn/config/topic_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "fake_config_services.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/dynamic_sow.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::config_directory;
using zarn_config_test::fake_config_services;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using messages = std::vector<zarn_string>;

// Name, message type and durability on line 2, so that a case's own children start on line 3.
const std::string kTransientTopic = "<Name>t</Name><MessageType>json</MessageType><Durability>transient</Durability>\n";
constexpr std::uint64_t kMaximumInterval = 213503ull * 24 * 3600 * 1000000000ull;

// Topic definitions built with a manager that knows a few message types, inside an error sink, with
// services whose answers the test chooses.
class TopicDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    zarn::zarn_config_data::global().validMessageTypes = {"ascii", "binary", "json", "nvfix"};
  }
  void TearDown() override { terminate(); }

  tTopicDefinition topic(const std::string& children) {
    _document = std::make_unique<test_document>("<TopicDefinition>\n" + children + "\n</TopicDefinition>");
    return tTopicDefinition(_document->root());
  }

  fake_config_services fake;
  scoped_config_services services{fake};
  config_directory files;
  config_error_sink sink;

 private:
  std::unique_ptr<test_document> _document;
};

TEST_F(TopicDefinitionTest, AMinimalTopicTakesEveryDefault) {
  const tTopicDefinition t = topic("<Name>orders</Name><MessageType>json</MessageType><FileName>" + files.root() +
                                   "/sow/orders.sow</FileName>");
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
  EXPECT_EQ(t.FileName.value, files.root() + "/sow/orders.sow");
  EXPECT_EQ(t.KeyDomain.value, "orders");
  EXPECT_EQ(t.Durability.value, "persistent");
  EXPECT_EQ(t.RecoveryPoint.value, "epoch");
  EXPECT_EQ(t.RekeyPolicy.value, "safe");
  EXPECT_EQ(t.IncrementSize.value, 10000u);
  EXPECT_EQ(t.SlabSize.value, 5242880u);
  EXPECT_EQ(t.InitialSlabCount.value, 1u);
  EXPECT_EQ(t.ExpectedKeyCountHint.value, 0u);
  EXPECT_FALSE(t.SlabsPerMapping.valid);
  EXPECT_FALSE(t.Expiration.valid);
  EXPECT_FALSE(t.RecordSize.valid);
  EXPECT_FALSE(t.IndexCoalesce._value);
  EXPECT_TRUE(t.DataCoalesce._value);
  EXPECT_FALSE(t.StartupSanity._value);
  EXPECT_FALSE(t.HugePages._value);
  EXPECT_FALSE(t.History.present);
  EXPECT_EQ(t.History.Window.value, kMaximumInterval);
  EXPECT_FALSE(t.KeyGenerator.present);
  EXPECT_EQ(t.values["Topic"].value, "orders");
  EXPECT_EQ(t.values["KeyDomain"].name, "unknown");
  EXPECT_TRUE(fake.keyGenerators.empty());
  EXPECT_TRUE(std::filesystem::is_directory(files.root() + "/sow"));
}

struct message_case {
  std::string children;
  messages errors;
  messages warnings;
};

TEST_F(TopicDefinitionTest, ChecksReportInTheirOrder) {
  const std::string pattern3824(3824, 'a');
  const std::vector<message_case> cases = {
      {"<Name>t</Name><MessageType>json</MessageType>", {"TopicDefinition on line 1 needs to specify a FileName."}, {}},
      {"<Durability>transient</Durability>",
       {"TopicDefinition on line 1 needs to specify a Name.",
        "TopicDefinition on line 1 needs to specify a MessageType.",
        "TopicDefinition.MessageType on line 1 must be one of the following:\n  - ascii\n  - binary\n  - json\n  - "
        "nvfix\n"},
       {}},
      {"<Name></Name><Topic>/ZARN/Config/SOW</Topic><MessageType>json</MessageType><Duration>transient</Duration>",
       {"TopicDefinition.Topic on line 2 is a reserved topic name. Use Admin/DynamicSOW to configure dynamic SOW "
        "functionality."},
       {}},
      {"<Name>orders/*</Name><MessageType>json</MessageType><Durability>transient</Durability>",
       {},
       {"TopicDefinition.Name on line 2 has a suffix of '/*' which is a common mistake. Add a '$' to the end to "
        "suppress this."}},
      {"<Name>orders/*$</Name><MessageType>json</MessageType><Durability>transient</Durability>", {}, {}},
      {kTransientTopic + "<RecoveryPoint>later</RecoveryPoint>\n<RekeyPolicy>never</RekeyPolicy>",
       {"TopicDefinition.RecoveryPoint on line 3 must be one of 'epoch' or 'now'.\n",
        "TopicDefinition.RekeyPolicy on line 4 must be one of 'safe' or 'always'.\n"},
       {}},
      {kTransientTopic + "<Key>/a</Key><Key>/b</Key>\n<HashIndex><Key>/b</Key><Key>/a</Key></HashIndex>\n"
                         "<HashIndex><Key>/a</Key><Key>/b</Key><Key>/c</Key></HashIndex>\n"
                         "<HashIndex><Key>/a</Key><Key>/c</Key></HashIndex>",
       {"TopicDefinition.HashIndex on line 4 can not be the same as the Topic 'Key' definition."},
       {}},
      {kTransientTopic + "<Expiration>500ms</Expiration>",
       {},
       {"TopicDefinition.Expiration on line 3 was reset to 1s to meet the minimum requirement."}},
      {kTransientTopic + "<Expiration>1h</Expiration>\n<History><Window>1d</Window></History>",
       {"TopicDefinition.History on line 4 can not be used when an Expiration is defined."},
       {}},
      {kTransientTopic + "<Expiration>disabled</Expiration>\n<History><Window>1d</Window></History>", {}, {}},
      {kTransientTopic + "<Pattern>^a.*</Pattern>\n<KeyGenerator>\n<Module>m</Module>\n</KeyGenerator>\n"
                         "<History>\n<Window>1s</Window>\n</History>",
       {"TopicDefinition.KeyGenerator on line 4 is not supported for a Topic with a Pattern specified.",
        "TopicDefinition.History on line 7 is not supported for a Topic with a Pattern specified."},
       {}},
      {kTransientTopic + "<Pattern>^a.*</Pattern><KeyGenerator><Module>m</Module></KeyGenerator>", {}, {}},
      {kTransientTopic + "<Pattern>" + pattern3824 + "</Pattern>", {}, {}},
      {kTransientTopic + "<Pattern>" + pattern3824 + "b</Pattern>",
       {"TopicDefinition.Name on line 2 specifies a 'Pattern' that exceeds the max allowable byte count of 3824 "
        "bytes"},
       {}},
      {"<Name>t</Name><MessageType>binary</MessageType><Durability>transient</Durability>\n<Key>/a</Key>",
       {"TopicDefinition on line 2 is a binary message type and does not support ZARN generated keys or indexes\n"},
       {}},
      {"<Name>t</Name><MessageType>ascii</MessageType><Durability>transient</Durability>\n<Index>/a</Index>", {}, {}},
      {kTransientTopic + "<Key>/a</Key>\n<Key>a</Key>\n<Key>/a</Key>\n<Index>/i</Index>",
       {"TopicDefinition.Key on line 4 was not a valid XPath (it should begin with a '/' character).",
        "TopicDefinition.Key on line 3 and line 5 have the same value of '/a'. They must be unique."},
       {}},
      {kTransientTopic + "<ExpectedKeyCountHint>2000000000</ExpectedKeyCountHint>",
       {},
       {"TopicDefinition.ExpectedKeyCountHint on line 3 was reset to 1073741824 to meet the maximum threshold."}},
      {kTransientTopic + "<InitialSlabCount>0</InitialSlabCount>\n<SlabSize>2GB</SlabSize>",
       {},
       {"TopicDefinition.InitialSlabCount on line 3 was reset to 1 to meet the minimum requirement.",
        "TopicDefinition.SlabSize on line 4 was reset to 1GB to meet the maximum threshold."}},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.children.substr(0, 200));
    sink.errors.clear();
    sink.warnings.clear();
    topic(c.children);
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_EQ(sink.warnings, c.warnings);
  }
}

TEST_F(TopicDefinitionTest, AliasesNameTheTopicAndItsDurability) {
  const tTopicDefinition byTopic =
      topic("<Topic>t</Topic><MessageType>json</MessageType><Duration>transient</Duration>");
  EXPECT_EQ(byTopic.Name.value, "t");
  EXPECT_EQ(byTopic.Durability.value, "transient");
  EXPECT_EQ(byTopic.values["Durability"].value, "transient");
  const tTopicDefinition both = topic(kTransientTopic + "<Duration>persistent</Duration>");
  EXPECT_EQ(both.Durability.value, "transient");
  EXPECT_EQ(both.values.entries().count("Duration"), 2u);
  EXPECT_EQ(both.values["Topic"].value, "t");
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(TopicDefinitionTest, ExpirationKeywordsAndIntervals) {
  const tTopicDefinition enabled = topic(kTransientTopic + "<Expiration>enabled</Expiration>");
  EXPECT_TRUE(enabled.Expiration.valid);
  EXPECT_EQ(enabled.Expiration.value, kMaximumInterval);
  const tTopicDefinition disabled = topic(kTransientTopic + "<Expiration>disabled</Expiration>");
  EXPECT_FALSE(disabled.Expiration.valid);
  const tTopicDefinition raised = topic(kTransientTopic + "<Expiration>500ms</Expiration>");
  EXPECT_EQ(raised.Expiration.value, 1000000000u);
}

TEST_F(TopicDefinitionTest, LegacySizingGivesTheSlabSizeAndIsRecordedDuringTheProcesssLoad) {
  zarn::_zarn_config_detail::_zarn_config_impl& config = *zarn::_zarn_config_detail::globalImpl();
  g_isGlobalInit = true;
  const tTopicDefinition t = topic(kTransientTopic + "<RecordSize>1024</RecordSize><InitialSize>1000</InitialSize>");
  const tTopicDefinition withIncrement =
      topic(kTransientTopic +
            "<RecordSize>1024</RecordSize><InitialSize>1000</InitialSize><IncrementSize>500</IncrementSize>");
  g_isGlobalInit = false;
  const tTopicDefinition outside = topic(kTransientTopic + "<RecordSize>1024</RecordSize>");
  EXPECT_EQ(t.SlabSize.value, 1024000u);
  EXPECT_EQ(t.IncrementSize.value, 10000u);
  EXPECT_EQ(withIncrement.SlabSize.value, 1024000u);
  ASSERT_EQ(config._legacyTopicSizing.size(), 2u);
  EXPECT_EQ(config._legacyTopicSizing[0].name, "t");
  EXPECT_EQ(config._legacyTopicSizing[0].slabSize, 0u);
  EXPECT_EQ(config._legacyTopicSizing[0].elementNames, "RecordSize, InitialSize");
  EXPECT_EQ(config._legacyTopicSizing[1].slabSize, 500u * 1024u);
  EXPECT_EQ(config._legacyTopicSizing[1].elementNames, "RecordSize, InitialSize, IncrementSize");
  EXPECT_EQ(outside.SlabSize.value, 10000u * 1024u);
  config._legacyTopicSizing.clear();
}

TEST_F(TopicDefinitionTest, LegacySlabSizesAreKeptWithinTheSlabLimits) {
  const tTopicDefinition small = topic(kTransientTopic + "<RecordSize>128</RecordSize><InitialSize>128</InitialSize>");
  const tTopicDefinition given = topic(kTransientTopic + "<SlabSize>1MB</SlabSize><RecordSize>100000</RecordSize>");
  EXPECT_EQ(small.SlabSize.value, 65536u);
  EXPECT_EQ(sink.warnings,
            messages{"TopicDefinition.SlabSize was defaulted to 65536 to meet the minimum requirement."});
  EXPECT_EQ(given.SlabSize.value, 1048576u);
  EXPECT_EQ(given.RecordSize.value, 100000u);
}

TEST_F(TopicDefinitionTest, AHintWhoseHashMapWouldNotFitIsIgnoredAlsoWithoutValidation) {
  fake.hashMapBytes = 4096;
  fake.freeMemory = 4096;
  scoped_validation_disabled disabled;
  const tTopicDefinition t = topic(kTransientTopic + "<ExpectedKeyCountHint>5000000000</ExpectedKeyCountHint>");
  EXPECT_EQ(t.ExpectedKeyCountHint.value, 0u);
  EXPECT_EQ(fake.hashMapSizings, std::vector<std::uint64_t>{5000000000u});
  EXPECT_EQ(sink.warnings, messages{"TopicDefinition has a value for ExpectedKeyCountHint of 5000000000 on line 3 "
                                    "that would consume all available memory, ignoring.\n"});
}

TEST_F(TopicDefinitionTest, AKeyGeneratorIsRegisteredWithItsOptionsAndItsReasonsReported) {
  fake.keyGeneratorErrors = {"first", "second"};
  const tTopicDefinition t =
      topic(kTransientTopic + "<KeyGenerator><Module>gen</Module><Options><Seed>7</Seed></Options></KeyGenerator>");
  EXPECT_TRUE(t.KeyGenerator.present);
  EXPECT_EQ(fake.keyGenerators, (std::vector<std::vector<std::string>>{{"gen", "Seed=7", "json", "t"}}));
  EXPECT_EQ(sink.errors, messages{"Problems loading key generator:\n  - first\n  - second\n"});
}

TEST_F(TopicDefinitionTest, ProjectionsMustCompileAndMayNotEnrichAKey) {
  fake.projectionsCompile = false;
  fake.outputFields = {"/other", "/k"};
  topic(kTransientTopic +
        "<Key>/k</Key>\n<Preprocessing><Field>a AS /x</Field></Preprocessing>\n"
        "<Enrichment><Field>b AS /k</Field></Enrichment>");
  EXPECT_EQ(sink.errors, (messages{"TopicDefinition.Field on line 4 has an invalid Preprocessing expression. 'a AS /x'",
                                   "TopicDefinition.Field on line 5 has an invalid Enrichment expression. 'b AS /k'",
                                   "TopicDefinition.Enrichment on line 5 may not enrich SOW Key field '/k'."}));
}

TEST_F(TopicDefinitionTest, WithoutValidationOnlyTheAlwaysRunChecksReport) {
  scoped_validation_disabled disabled;
  topic(
      "<Name>/ZARN/Config/SOW</Name><MessageType>unknown</MessageType>\n<Key>a</Key><Key>a</Key>\n"
      "<Expiration>1ms</Expiration><RecoveryPoint>later</RecoveryPoint>");
  EXPECT_EQ(sink.errors, (messages{"TopicDefinition.RecoveryPoint on line 4 must be one of 'epoch' or 'now'.\n",
                                   "TopicDefinition on line 1 needs to specify a FileName."}));
  EXPECT_TRUE(sink.warnings.empty());
}

TEST_F(TopicDefinitionTest, DynamicSowIsEnabledByADirectoryThatIsCreated) {
  const test_document document("<DynamicSOW><Directory>" + files.root() +
                               "/dynamic/</Directory><BackupDirectory></BackupDirectory></DynamicSOW>");
  const tDynamicSOW dynamic(document.root());
  EXPECT_EQ(dynamic.Directory.value, files.root() + "/dynamic");
  EXPECT_TRUE(std::filesystem::is_directory(files.root() + "/dynamic"));
  EXPECT_TRUE(dynamic.BackupDirectory.value.empty());
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
