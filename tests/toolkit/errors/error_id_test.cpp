#include "toolkit/errors/error_id.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/errors/error_manager.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;

TEST(ErrorIdTest, TextForm) {
  struct Case {
    error_id id;
    const char* text;
  };
  const Case cases[] = {
      {error_id(0, 0x00, 0), "00-0000"},      {error_id(0, 0x00, 7), "00-0007"},
      {error_id(0, 0x0A, 7), "0A-0007"},      {error_id(0, 0x1D, 52), "1D-0052"},
      {error_id(0, 0x2C, 1000), "2C-1000"},   {error_id(0, 0xFF, 9999), "FF-9999"},
      {error_id(0, 0x00, 10000), "00B10000"}, {error_id(0, 0x1D, 12345), "1DB12345"},
      {error_id(0, 0x1E, 65535), "1EB65535"},
  };
  for (const auto& c : cases) {
    char text[error_id::max_text_length];
    EXPECT_EQ(std::string(text, c.id.writeText(text)), c.text);
    EXPECT_EQ(std::string(c.id.toString().c_str()), c.text);
  }
}

TEST(ErrorIdTest, IdentityIgnoresTheLevel) {
  EXPECT_EQ(error_id(128, 0x00, 41), error_id(0, 0x00, 41));
  EXPECT_FALSE(error_id(8, 0x00, 41) == error_id(8, 0x01, 41));
  EXPECT_FALSE(error_id(8, 0x00, 41) == error_id(8, 0x00, 42));
  EXPECT_EQ(error_id(8, 0x1D, 52).hash(), 0x1Du * 65536u + 52u);
}

TEST(ErrorIdTest, ParsesTextForms) {
  struct Case {
    const char* text;
    bool parsed;
    unsigned module;
    unsigned number;
  };
  const Case cases[] = {
      {"01-0001", true, 1, 1},     {"010001", true, 1, 1},
      {"01x0001", true, 1, 1},                                 // the separator is never looked at
      {"1-0001", true, 1, 1},                                  // "1-" read as hex gives 1
      {"zz-0001", true, 0, 1},                                 // no hex digit gives 0
      {"01--001", true, 1, 65535},                             // "-001" negates in unsigned arithmetic
      {"1D-0052", true, 0x1D, 52}, {" 01-0001", false, 0, 0},  // eight characters
      {"01-001", true, 1, 65535},  // six characters: the number field is the last four, "-001"
      {"0100001", true, 1, 1},     {"01-01", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    error_id out(99, 0x7F, 7777);
    const bool parsed = bex::_error_manager_detail::toErrorId(zarn::zarn_string(c.text), out);
    ASSERT_EQ(parsed, c.parsed) << c.text;
    if (!parsed) {
      EXPECT_EQ(out.level, 99) << c.text;
      EXPECT_EQ(out.module, 0x7F) << c.text;
      EXPECT_EQ(out.id, 7777) << c.text;
      continue;
    }
    EXPECT_EQ(out.level, 0) << c.text;
    EXPECT_EQ(out.module, c.module) << c.text;
    EXPECT_EQ(out.id, c.number) << c.text;
  }
}

}  // namespace
