#include "zarn/config/config_uniqueness_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "config_test_support.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::scoped_validation_disabled;
using zarn_config_test::test_document;
using messages = std::vector<zarn_string>;

// Lists of elements read from snippets, one element per line from line 2 on, inside an error sink.
class UniquenessChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
  void TearDown() override { terminate(); }

  std::vector<zarn_config_node> elements(const std::string& tag, const std::vector<std::string>& children) {
    std::string text = "<List>";
    for (const std::string& child : children) text += "\n<" + tag + ">" + child + "</" + tag + ">";
    _document = std::make_unique<test_document>(text + "\n</List>");
    return zarn_config_node_vector<zarn_config_node>(_document->root(), ("./" + tag).c_str());
  }

  config_error_sink sink;

 private:
  std::unique_ptr<test_document> _document;
};

struct pairwise_case {
  std::vector<std::string> children;
  messages errors;
};

TEST_F(UniquenessChecksTest, EqualNamesArePairedOnce) {
  const std::vector<pairwise_case> cases = {
      {{"<Name>a</Name>", "<Name>A</Name>", "<Name> b </Name>", "<Name>b</Name>"},
       {"Module.Name on line 4 and line 5 have the same value of 'b'. They must be unique."}},
      {{"<Name>a</Name>", "<Name>a</Name>", "<Name>a</Name>"},
       {"Module.Name on line 2 and line 3 have the same value of 'a'. They must be unique.",
        "Module.Name on line 2 and line 4 have the same value of 'a'. They must be unique.",
        "Module.Name on line 3 and line 4 have the same value of 'a'. They must be unique."}},
      {{"<Library>x</Library>", "<Library>y</Library>"},
       {"Module.Name on line 2 and line 3 have the same value of ''. They must be unique."}},
  };
  for (const pairwise_case& c : cases) {
    const std::vector<zarn_config_node> modules = elements("Module", c.children);
    checkUniqueValues(elementList(modules), "Name");
    EXPECT_EQ(sink.errors, c.errors);
    sink.errors.clear();
    EXPECT_EQ(modules[0].values.foundNames().count("Name") + modules[0].values.absentNames().count("Name"), 1u);
  }
}

TEST_F(UniquenessChecksTest, ABuiltInProtocolIsReportedFirst) {
  std::vector<zarn_config_node> protocols{zarn_config_node("Protocol", {})};
  protocols[0].values.insert("Name", "fix");
  for (zarn_config_node& configured : elements("Protocol", {"<Name>fix</Name>"})) protocols.push_back(configured);
  checkUniqueValues(elementList(protocols), "Name");
  EXPECT_EQ(
      sink.errors,
      messages{"Protocol.Name on this configuration and line 2 have the same value of 'fix'. They must be unique."});
}

TEST_F(UniquenessChecksTest, DestinationsWithoutANameCompareTheirGroup) {
  const std::vector<zarn_config_node> destinations = elements(
      "Destination", {"<Group>g</Group>", "<Group>g</Group>", "<Name>g</Name>", "<Name>h</Name><Group>g</Group>"});
  checkUniqueDestinationNames(elementList(destinations));
  EXPECT_EQ(sink.errors,
            (messages{"Destination.Name on line 2 and line 3 have the same value of ''. They must be unique.",
                      "Destination.Name on line 2 and line 4 have the same value of ''. They must be unique.",
                      "Destination.Name on line 3 and line 4 have the same value of ''. They must be unique."}));
}

TEST_F(UniquenessChecksTest, TransportAddressesOnAnyPortNeverClash) {
  const std::vector<zarn_config_node> transports =
      elements("Transport", {"<InetAddr>0</InetAddr>", "<InetAddr>0</InetAddr>", "<InetAddr>h:0</InetAddr>",
                             "<InetAddr>h:0</InetAddr>", "", "<Name>n</Name>", "<InetAddr>9007</InetAddr>",
                             "<InetAddr>9007</InetAddr>"});
  checkUniqueAddresses(elementList(transports));
  EXPECT_EQ(sink.errors,
            messages{"Transport.InetAddr on line 8 and line 9 have the same value of '9007'. They must be unique."});
  checkAddressesAgainstAdmin(elementList(transports), "0");
  EXPECT_EQ(sink.errors.size(), 2u);
  EXPECT_EQ(sink.errors[1], "Transport.InetAddr on line 8 has a duplicate value of '9007'. It must be unique.");
}

TEST_F(UniquenessChecksTest, AnAdminAddressIsReportedOncePerFollowingTransport) {
  const std::vector<zarn_config_node> transports =
      elements("Transport", {"<InetAddr>8085</InetAddr>", "<InetAddr>9007</InetAddr>", "<InetAddr>9008</InetAddr>"});
  checkAddressesAgainstAdmin(elementList(transports), "8085");
  const zarn_string duplicate = "Transport.InetAddr on line 2 has a duplicate value of '8085'. It must be unique.";
  EXPECT_EQ(sink.errors, (messages{duplicate, duplicate, duplicate}));
}

TEST_F(UniquenessChecksTest, FileNamesFollowTheirOwnRules) {
  const std::vector<pairwise_case> cases = {
      {{"<FileName>/sow/a.sow</FileName>", "<FileName>sow/a.sow</FileName>"},
       {"Topic.FileName on line 2 and line 3 have the same value of '/sow/a.sow'. They must be unique."}},
      {{"<FileName>sow/%n.sow</FileName>", "<FileName>sow/%n.sow</FileName>"}, {}},
      {{"<Durability>transient</Durability>", "<Durability>transient</Durability>"}, {}},
      {{"<Durability>persistent</Durability>", ""},
       {"Topic.FileName on line 2 and line 3 have the same value of ''. They must be unique."}},
  };
  for (const pairwise_case& c : cases) {
    checkUniqueFileNames(elementList(elements("Topic", c.children)));
    EXPECT_EQ(sink.errors, c.errors);
    sink.errors.clear();
  }
}

TEST_F(UniquenessChecksTest, NothingIsReportedWithValidationDisabled) {
  scoped_validation_disabled disabled;
  const std::vector<zarn_config_node> transports =
      elements("Transport", {"<Name>a</Name><InetAddr>1</InetAddr><FileName>f</FileName>",
                             "<Name>a</Name><InetAddr>1</InetAddr><FileName>f</FileName>"});
  const element_list same = elementList(transports);
  checkUniqueValues(same, "Name");
  checkUniqueDestinationNames(same);
  checkUniqueAddresses(same);
  checkAddressesAgainstAdmin(same, "1");
  checkUniqueFileNames(same);
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
