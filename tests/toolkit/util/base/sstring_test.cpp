#include "toolkit/util/base/sstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sstring, HoldsUpToSixtyOneCharacters) {
  const std::string longest(61, 'a');
  const bex::base::sstring fits(longest.c_str());
  EXPECT_EQ(fits.length(), 61u);
  EXPECT_EQ(std::string(fits.c_str()), longest);
  EXPECT_EQ(std::string(fits.asString().c_str()), longest);

  const std::string tooLong(62, 'b');
  const bex::base::sstring empty(tooLong.c_str());
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(Sstring, NullAndEmptyTextsLeaveItEmpty) {
  EXPECT_EQ(bex::base::sstring(nullptr).length(), 0u);
  EXPECT_EQ(bex::base::sstring("").length(), 0u);
  EXPECT_EQ(bex::base::sstring().length(), 0u);
  EXPECT_TRUE(bex::base::sstring().asString().empty());
}

}  // namespace
