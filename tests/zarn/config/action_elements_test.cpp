#include "zarn/config/action_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config_test_document.h"
#include "global_element_test.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::reportedError;
using zarn_config_test::test_document;
using texts = std::vector<std::string>;
using errors = std::vector<zarn_string>;

using ActionElementsTest = zarn_config_test::GlobalElementTest;

TEST_F(ActionElementsTest, StepsKeepTheirDocumentOrderAndTheActionIsRegistered) {
  const auto [action, reported] = build<tAction>(
      "<Action>\n<On><Module>a</Module></On>\n<Do><Module>d1</Module><Options><X>1</X></Options></Do>\n"
      "<On><Module>b</Module></On>\n<If><Module>i</Module></If>\n<Do><Module>d2</Module></Do>\n</Action>");
  EXPECT_EQ(reported, "");
  EXPECT_EQ(fake.registrations, texts{"action On:a On:b Do:d1 If:i Do:d2"});
  ASSERT_EQ(action.steps.size(), 3u);
  EXPECT_EQ(action.steps[0].options.values["X"].value, "1");
}

TEST_F(ActionElementsTest, MissingChildrenAreReportedAndTheActionIsStillRegistered) {
  fake.actionReasons = {"module with name 'd' could not be loaded", "The following modules have been loaded:"};
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"<Action>\n<On><Module>a</Module></On>\n<If><Module>i</Module></If>\n</Action>", ""},
           {"<Action>\n</Action>", reportedError("Action on line 1 needs to specify a On.") +
                                       reportedError("Action on line 1 needs to specify a Do.")},
           {"<Action>\n<On>\n<Options/>\n</On>\n<Do><Module>d</Module></Do>\n</Action>",
            reportedError("On on line 2 needs to specify a Module.")},
       }) {
    fake.registrations.clear();
    EXPECT_EQ(build<tAction>(text).second, expected + reportedError("Action.Module on line 1 failed to load because:\n"
                                                                    "  - module with name 'd' could not be loaded\n"
                                                                    "  - The following modules have been loaded:\n"))
        << text;
    EXPECT_EQ(fake.registrations.size(), 1u) << text;
  }
}

using ActionElementsOutsideTheGlobalLoadTest = zarn_config_test::OutsideGlobalLoadTest;

TEST_F(ActionElementsOutsideTheGlobalLoadTest, NothingIsRegisteredAndAnAbsentActionHasNoSteps) {
  const test_document document("<Action><On><Module>a</Module></On><Do><Module>d</Module></Do></Action>");
  const tAction action(document.root());
  const tAction absent(nullptr);
  EXPECT_EQ(action.triggers.size(), 1u);
  EXPECT_TRUE(absent.triggers.empty());
  EXPECT_TRUE(fake.registrations.empty());
  EXPECT_EQ(sink.errors,
            (errors{"The ZARN configuration needs to specify a On.", "The ZARN configuration needs to specify a Do."}));
}

}  // namespace
