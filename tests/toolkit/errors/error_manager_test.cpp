#include "toolkit/errors/error_manager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;
using bex::error_manager;
using zarn::zarn_string;

// Some of the identifiers the catalogue registers, as text.
const std::set<std::string> catalogue = {
    "00-0041", "00-0046", "00-0056", "00-0061", "00-0072", "00-0080", "00-0081", "00-0082",
    "24-0004", "24-0005", "24-0006", "24-0008", "24-0009", "2C-0013", "2C-0014", "2C-0025",
    "2C-0026", "2C-0027", "2C-0028", "30-0000", "30-0004", "30-0005",
};

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::set<std::string> texts(const bex::error_set& ids) {
  std::set<std::string> found;
  ids.forEach([&](const error_id& id) { found.insert(id.toString().c_str()); });
  return found;
}

TEST(ErrorManagerTest, FindErrorReturnsTheRegisteredIdentifier) {
  error_id out;
  ASSERT_TRUE(error_manager::findError(zarn_string("  00-0041\t"), out));
  EXPECT_EQ(out, error_id(0, 0x00, 41));
  EXPECT_EQ(out.level, bex::ll_emergency);

  const error_id untouched(3, 0x11, 22);
  out = untouched;
  EXPECT_FALSE(error_manager::findError(zarn_string("7F-9999"), out));
  EXPECT_FALSE(error_manager::findError(zarn_string("00-41"), out));
  EXPECT_FALSE(error_manager::findError(zarn_string(""), out));
  EXPECT_EQ(out.level, untouched.level);
  EXPECT_EQ(out, untouched);
}

TEST(ErrorManagerTest, FirstRegistrationStays) {
  error_manager::registerError(error_id(bex::ll_info, 0x7E, 1), "first description", "first action");
  error_manager::registerError(error_id(bex::ll_error, 0x7E, 1), "second description", "second action");

  const bex::error_description info = error_manager::errorInfo(error_id(0, 0x7E, 1));
  EXPECT_STREQ(info.description.c_str(), "first description");
  EXPECT_STREQ(info.action.c_str(), "first action");

  error_id out;
  ASSERT_TRUE(error_manager::findError(zarn_string("7E-0001"), out));
  EXPECT_EQ(out.level, bex::ll_info);

  bex::error_map map;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("7E-0001"), map));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_STREQ(map.find(error_id(0, 0x7E, 1))->description.c_str(), "first description");
  EXPECT_EQ(map.findId(error_id(0, 0x7E, 1))->level, bex::ll_info);
}

TEST(ErrorManagerTest, ErrorInfo) {
  const bex::error_description assertion = error_manager::errorInfo(bex::errors::E000056);
  EXPECT_STREQ(assertion.description.c_str(), "A debug assertion failed.");
  EXPECT_STREQ(assertion.action.c_str(), "No recommended action available.");

  const bex::error_description unknown = error_manager::errorInfo(error_id(0, 0x7F, 9999));
  EXPECT_STREQ(unknown.description.c_str(), "No description found.");
  EXPECT_STREQ(unknown.action.c_str(), "No recommended action.");
}

TEST(ErrorManagerTest, FindErrorsMatchesTheTextFormAnywhere) {
  bex::error_set all;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("."), all));
  const std::set<std::string> everything = texts(all);
  for (const auto& id : catalogue) EXPECT_EQ(everything.count(id), 1u) << id;

  for (const char* pattern : {"", "   "}) {
    bex::error_set ids;
    EXPECT_TRUE(error_manager::findErrors(zarn_string(pattern), ids)) << '"' << pattern << '"';
    EXPECT_EQ(texts(ids), everything) << '"' << pattern << '"';
  }

  bex::error_set category00;
  ASSERT_TRUE(error_manager::findErrors(zarn_string(" 00- "), category00));
  EXPECT_EQ(category00.size(), 79u);
  for (const auto& id : texts(category00)) EXPECT_EQ(id.substr(0, 3), "00-") << id;

  // Unanchored: "-0005" names one number in every category that has it.
  bex::error_set number5;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("-0005$"), number5));
  EXPECT_EQ(number5.size(), 40u);
  for (const auto& id : texts(number5)) EXPECT_EQ(id.substr(2), "-0005") << id;
  EXPECT_TRUE(number5.contains(error_id(0, 0x24, 5)));
  EXPECT_TRUE(number5.contains(error_id(0, 0x30, 5)));

  bex::error_set anchored;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("^2"), anchored));
  for (const auto& id : texts(anchored)) EXPECT_EQ(id[0], '2') << id;
  EXPECT_EQ(anchored.contains(error_id(0, 0x2C, 26)), true);
}

// Each pattern selects exactly the catalogued identifiers whose text form it
// matches somewhere: expressions follow the toolkit's regular expressions
// (\d, inline options), and the match may start anywhere.
TEST(ErrorManagerTest, FindErrorsSelectsWhatThePatternMatches) {
  bex::error_set all;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("."), all));
  const std::set<std::string> everything = texts(all);

  struct Case {
    const char* pattern;
    bool (*selects)(const std::string& text);
  };
  const Case cases[] = {
      {"1-0001", [](const std::string& t) { return t.substr(1) == "1-0001"; }},  // 01-, 11-, 21-, ...
      {"^1", [](const std::string& t) { return t[0] == '1'; }},
      {"^\\d\\d-0002$", [](const std::string& t) { return isDigit(t[0]) && isDigit(t[1]) && t.substr(2) == "-0002"; }},
      {"(?i)^2c-", [](const std::string& t) { return t.substr(0, 3) == "2C-"; }},
      {"^(?:0F|FF)-", [](const std::string& t) { return t.substr(0, 3) == "0F-" || t.substr(0, 3) == "FF-"; }},
  };
  for (const Case& c : cases) {
    std::set<std::string> expected;
    for (const std::string& text : everything) {
      if (c.selects(text)) expected.insert(text);
    }
    ASSERT_GT(expected.size(), 1u) << c.pattern;  // each case spans several entries
    bex::error_set ids;
    EXPECT_TRUE(error_manager::findErrors(zarn_string(c.pattern), ids)) << c.pattern;
    EXPECT_EQ(texts(ids), expected) << c.pattern;
  }
}

TEST(ErrorManagerTest, FindErrorsAddsToWhatTheContainerHolds) {
  bex::error_set ids;
  ASSERT_TRUE(error_manager::findErrors(zarn_string("^30-"), ids));
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_TRUE(error_manager::findErrors(zarn_string("^30-"), ids));
  EXPECT_EQ(ids.size(), 5u);
  ASSERT_TRUE(error_manager::findErrors(zarn_string("^24-"), ids));
  EXPECT_EQ(ids.size(), 14u);
}

TEST(ErrorManagerTest, FindErrorsWithoutMatchLeavesTheContainerAlone) {
  bex::error_set ids;
  ids.insert(error_id(0, 0x7F, 1));
  EXPECT_FALSE(error_manager::findErrors(zarn_string("("), ids));    // not a valid expression
  EXPECT_FALSE(error_manager::findErrors(zarn_string("2c-"), ids));  // the text form is upper case
  EXPECT_EQ(ids.size(), 1u);

  bex::error_map map;
  EXPECT_FALSE(error_manager::findErrors(zarn_string("(["), map));
  EXPECT_TRUE(map.empty());
}

TEST(ErrorSetTest, AsStringListsTheTextForms) {
  bex::error_set ids;
  EXPECT_STREQ(ids.asString().c_str(), "");
  EXPECT_TRUE(ids.insert(error_id(0, 0x1D, 52)));
  EXPECT_STREQ(ids.asString().c_str(), "1D-0052");
  EXPECT_TRUE(ids.insert(error_id(0, 0x1E, 12345)));
  EXPECT_FALSE(ids.insert(error_id(bex::ll_info, 0x1D, 52)));
  const std::string listing = ids.asString().c_str();
  EXPECT_TRUE(listing == "1D-0052,1EB12345" || listing == "1EB12345,1D-0052") << listing;
}

}  // namespace
