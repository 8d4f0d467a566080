#include "zarn/config/topic_metadata_nodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "zarn/config/config_error_sink.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using errors = std::vector<zarn_string>;

constexpr std::uint64_t kMaximumWindow = 213503ull * 24 * 3600 * 1000000000ull;

std::vector<std::string> texts(const std::vector<zarn_config_string>& values) {
  std::vector<std::string> out;
  for (const zarn_config_string& value : values) out.emplace_back(value.value.c_str());
  return out;
}

struct history_case {
  const char* children;
  std::uint64_t window;
  std::uint64_t granularity;
  errors expected;
};

TEST(TopicHistoryTest, WindowAndGranularityAreComparedInWholeMicroseconds) {
  const std::vector<history_case> cases = {
      {"<Window>1h</Window>", 3600000000000ull, 0, {}},
      {"<Window>10s</Window>\n<Granularity>1m</Granularity>",
       10000000000ull,
       60000000000ull,
       {"History.Granularity on line 3 contains a value greater than its Window value."}},
      {"<Window>1000ns</Window><Granularity>1999ns</Granularity>", 1000, 1999, {}},
      {"<Window>999ns</Window><Granularity>1000ns</Granularity>",
       999,
       1000,
       {"History.Granularity on line 2 contains a value greater than its Window value."}},
      {"<Granularity>1d</Granularity>", kMaximumWindow, 86400000000000ull, {}},
  };
  for (const history_case& c : cases) {
    SCOPED_TRACE(c.children);
    const test_document document("<History>\n" + std::string(c.children) + "\n</History>");
    config_error_sink sink;
    const tTopicDefinitionHistory history(document.root());
    EXPECT_TRUE(history.present);
    EXPECT_EQ(history.Window.value, c.window);
    EXPECT_EQ(history.Granularity.value, c.granularity);
    EXPECT_EQ(sink.errors, c.expected);
  }
}

TEST(TopicHistoryTest, WithoutAnElementTheDefaultsAreRecordedAndItIsNotPresent) {
  config_error_sink sink;
  const tTopicDefinitionHistory history;
  EXPECT_FALSE(history.present);
  EXPECT_EQ(history.Window.value, kMaximumWindow);
  EXPECT_EQ(history.Granularity.value, 0u);
  EXPECT_EQ(history.values["Window"].value, "213503d");
  EXPECT_EQ(history.values["Granularity"].value, "0s");
  EXPECT_TRUE(sink.errors.empty());
}

TEST(TopicHistoryTest, AnUnreadableWindowTakesItsDefault) {
  const test_document document("<History>\n<Window>5x</Window>\n</History>");
  config_error_sink sink;
  const tTopicDefinitionHistory history(document.root());
  EXPECT_EQ(history.Window.value, kMaximumWindow);
  ASSERT_FALSE(sink.errors.empty());
  for (const zarn_string& text : sink.errors) EXPECT_EQ(text.substr(0, 15), "Window [line 2]");
}

struct hash_index_case {
  const char* children;
  std::vector<std::string> keys;
  errors expected;
};

TEST(TopicHashIndexTest, KeysAreRequiredXPathsAndUnique) {
  const std::vector<hash_index_case> cases = {
      {"<Key>/a</Key>\n<Key>/b</Key>", {"/a", "/b"}, {}},
      {"", {}, {"HashIndex on line 1 needs to specify a Key."}},
      {"<Key>/a</Key>\n<Key>b</Key>\n<Key>/a</Key>",
       {"/a", "b", "/a"},
       {"HashIndex.Key on line 3 was not a valid XPath (it should begin with a '/' character).",
        "HashIndex.Key on line 2 and line 4 have the same value of '/a'. They must be unique."}},
  };
  for (const hash_index_case& c : cases) {
    SCOPED_TRACE(c.children);
    const test_document document("<HashIndex>\n" + std::string(c.children) + "\n</HashIndex>");
    config_error_sink sink;
    const tTopicHashIndex index(document.root());
    EXPECT_EQ(texts(index.Key), c.keys);
    EXPECT_EQ(sink.errors, c.expected);
    EXPECT_TRUE(sink.warnings.empty());
  }
}

TEST(TopicHashIndexTest, WithoutValidationOnlyAMissingKeyIsReported) {
  scoped_validation_disabled disabled;
  const test_document document("<HashIndex><Key>a</Key><Key>a</Key></HashIndex>");
  const test_document empty("<HashIndex>\n</HashIndex>");
  config_error_sink sink;
  const tTopicHashIndex index(document.root());
  const tTopicHashIndex none(empty.root());
  EXPECT_EQ(sink.errors, errors{"HashIndex on line 1 needs to specify a Key."});
}

TEST(TopicOrderValidationTest, TopicLikeElementsComeInDocumentOrderWhereverTheyAre) {
  const test_document document(
      "<ZARNConfig>\n"
      "<SOW>\n"
      "<ViewDefinition><Name>v</Name><UnderlyingTopic>\n<Join>[t].[/a] = [u].[/b]</Join>\n"
      "<Join>[t].[/c] = [w].[/d]</Join></UnderlyingTopic><MessageType>json</MessageType></ViewDefinition>\n"
      "</SOW>\n"
      "<TopicMetaData>\n"
      "<TopicDefinition><Topic>t</Topic><Key>/k</Key><Key>/j</Key><MessageType>nvfix</MessageType>"
      "</TopicDefinition>\n"
      "<Queue><Name>q</Name><UnderlyingTopic>t</UnderlyingTopic></Queue>\n"
      "</TopicMetaData>\n"
      "<SOW><Union><Name>n</Name></Union><Other><Name>x</Name></Other></SOW>\n"
      "</ZARNConfig>");
  config_error_sink sink;
  const zarn_config_node_vector<tTopicOrderValidationNode> nodes(document.get(), kTopicOrderValidationXPath);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].name, "ViewDefinition");
  EXPECT_EQ(nodes[0].Name.value, "v");
  EXPECT_EQ(nodes[0].MessageType.value, "json");
  EXPECT_EQ(texts(nodes[0].Join), (std::vector<std::string>{"[t].[/a] = [u].[/b]", "[t].[/c] = [w].[/d]"}));
  EXPECT_EQ(nodes[1].Name.value, "t");
  EXPECT_EQ(nodes[1].Name.name, "Topic");
  EXPECT_EQ(nodes[2].UnderlyingTopic.value, "t");
  EXPECT_EQ(nodes[2].values["Topic"].value, "q");
  EXPECT_EQ(nodes[3].name, "Union");
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

}  // namespace
