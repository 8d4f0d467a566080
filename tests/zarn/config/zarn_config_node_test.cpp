#include "zarn/config/zarn_config_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_document.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::test_document;

TEST(ConfigNodeTest, RepeatedChildrenWarnUnlessTheirNameMayRepeat) {
  const test_document document(
      "<TransactionLog>\n<JournalDirectory>a</JournalDirectory>\n<JournalDirectory>b</JournalDirectory>\n"
      "<Topic>1</Topic><Topic>2</Topic><Topic>3</Topic>\n<Field1>x</Field1><Field1>y</Field1>\n"
      "<Include>f</Include><Include>g</Include>\n</TransactionLog>");
  config_error_sink sink;
  const zarn_config_node node(document.root(), {"Topic", "Field[0-9]+"});
  EXPECT_EQ(sink.warnings, std::vector<zarn_string>{"JournalDirectory appears multiple times unexpectedly [line 3]."});
  EXPECT_EQ(node.values["JournalDirectory"].value, "a");
  EXPECT_EQ(node.values.entries().count("Topic"), 3u);
  EXPECT_TRUE(node.present);
  EXPECT_EQ(node.name, "TransactionLog");
  EXPECT_EQ(node.line, 1u);
}

TEST(ConfigNodeTest, UnreadChildrenCloseToAMissedNameAreReported) {
  const test_document document(
      "<Root>\n<A>\n<FlushIntreval>100ms</FlushIntreval>\n<FLUSHINTERVAL>1s</FLUSHINTERVAL>\n<Zork>1</Zork>\n"
      "<Wanted>1</Wanted>\n</A>\n<B>\n<FlushIntreval/>\n</B>\n</Root>");
  config_error_sink sink;
  const zarn_config_node a(selectNode(document.get(), "/Root/A"), {});
  const zarn_config_node b(selectNode(document.get(), "/Root/B"), {});
  for (const zarn_config_node* node : {&a, &b}) {
    node->values["FlushInterval"];
    node->values["Wanted"];
  }
  zarn_config_node::reportUnrecognizedChildren();
  EXPECT_EQ(sink.warnings, (std::vector<zarn_string>{
                               "FLUSHINTERVAL on line 4 is unrecognized (did you mean 'FlushInterval'?)",
                               "FlushIntreval on line 3 is unrecognized (did you mean 'FlushInterval'?)",
                           }));
}

TEST(ConfigNodeTest, EditDistance) {
  EXPECT_EQ(edit_distance("", "abc"), 3u);
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
  EXPECT_EQ(edit_distance("same", "same"), 0u);
  EXPECT_EQ(edit_distance("Name", "name"), 1u);
}

TEST(ConfigNodeTest, SelectingSeveralNodesWarnsAndTakesTheFirst) {
  const test_document document("<R><T>1</T><T>2</T><T>3</T></R>");
  config_error_sink sink;
  xmlNodePtr first = selectNode(document.get(), "/R/T");
  EXPECT_EQ(zarn_config_string(first).value, "1");
  EXPECT_EQ(sink.warnings, std::vector<zarn_string>{"found multiple configuration values for /R/T"});
  EXPECT_EQ(selectNode(document.root(), "./Absent"), nullptr);
  EXPECT_EQ(selectNode(document.get(), "/R/["), nullptr);
}

TEST(ConfigNodeTest, TheRegistryHoldsExactlyTheLivePresentNodes) {
  const std::size_t before = zarn_config_node::registeredCount();
  const test_document document("<R><!-- c --><T><N>1</N></T><T><N>2</N></T><T><N>3</N></T></R>");
  {
    const zarn_config_node absent(nullptr, {});
    const zarn_config_node afterComment(document.root()->children, {});
    EXPECT_FALSE(absent.present);
    EXPECT_EQ(afterComment.name, "T");
    EXPECT_EQ(zarn_config_node::registeredCount(), before + 1);

    zarn_config_node_vector<zarn_config_node> nodes(document.get(), "/R/T", {zarn_config_node()});
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[3].values["N"].value, "3");
    for (int i = 0; i < 20; ++i) nodes.push_back(nodes[1]);  // grows and copies the array several times
    EXPECT_EQ(zarn_config_node::registeredCount(), before + 1 + 23);
    zarn_config_node assigned;
    assigned = nodes[1];
    EXPECT_EQ(zarn_config_node::registeredCount(), before + 1 + 24);
    assigned = absent;
    EXPECT_EQ(zarn_config_node::registeredCount(), before + 1 + 23);
    nodes.erase(nodes.begin() + 1, nodes.end());
    EXPECT_EQ(zarn_config_node::registeredCount(), before + 1);

    const zarn_config_node_vector<zarn_config_string> texts(document.root(), "./T/N");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].value, "3");
    EXPECT_TRUE(zarn_config_node_vector<zarn_config_node>(static_cast<xmlDocPtr>(nullptr), "/R/T").empty());
  }
  EXPECT_EQ(zarn_config_node::registeredCount(), before);
}

}  // namespace
