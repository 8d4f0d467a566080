#include "toolkit/errors/error_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;

// One number in every category: all 256 identifiers fall into one bucket of
// any table up to 65536 buckets, so the set must chain and grow past its pool.
TEST(ErrorSetTest, OneNumberInEveryCategoryIsHeldOnceEach) {
  bex::error_set ids;
  for (unsigned category = 0; category < 256; ++category) {
    ASSERT_TRUE(ids.insert(error_id(std::uint8_t(1u << (category % 8)), std::uint8_t(category), 7)));
  }
  for (unsigned category = 0; category < 256; ++category) {
    EXPECT_FALSE(ids.insert(error_id(0, std::uint8_t(category), 7))) << category;  // the first one stays
    EXPECT_TRUE(ids.contains(error_id(0, std::uint8_t(category), 7))) << category;
    EXPECT_FALSE(ids.contains(error_id(0, std::uint8_t(category), 7 + 4096))) << category;
  }
  EXPECT_EQ(ids.size(), 256u);

  const bex::error_set copy(ids);
  const bex::error_set* const sets[] = {&ids, &copy};
  for (const bex::error_set* set : sets) {
    std::map<unsigned, std::uint8_t> levels;
    set->forEach([&](const error_id& id) {
      EXPECT_EQ(id.id, 7);
      EXPECT_TRUE(levels.emplace(id.module, id.level).second) << int(id.module);
    });
    ASSERT_EQ(levels.size(), 256u);
    for (const auto& [category, level] : levels) EXPECT_EQ(level, 1u << (category % 8)) << category;
  }

  const std::string listing = ids.asString().c_str();
  EXPECT_EQ(listing.size(), 256u * 8 - 1);
  EXPECT_EQ(listing.find(",,"), std::string::npos);
  EXPECT_NE(listing.find("FF-0007"), std::string::npos);
}

}  // namespace
