#include "toolkit/errors/error_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "toolkit/errors/error_manager.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_description;
using bex::error_id;
using zarn::zarn_string;

error_description describe(unsigned category) {
  const std::string text = std::to_string(category);
  return {zarn_string(("description " + text).c_str()), zarn_string(("action " + text).c_str())};
}

// One number in every category shares one bucket; each entry keeps its own
// identifier and texts, as first inserted.
TEST(ErrorMapTest, EntriesSharingABucketKeepTheirFirstTexts) {
  bex::error_map map;
  EXPECT_EQ(map.find(error_id(0, 0, 9)), nullptr);
  for (unsigned category = 0; category < 256; ++category) {
    ASSERT_TRUE(map.insert(error_id(bex::ll_warning, std::uint8_t(category), 9), describe(category)));
  }
  EXPECT_FALSE(map.insert(error_id(bex::ll_error, 0x42, 9), describe(999)));
  EXPECT_EQ(map.size(), 256u);

  for (unsigned category = 0; category < 256; ++category) {
    const error_id key(0, std::uint8_t(category), 9);
    const error_description* found = map.find(key);
    ASSERT_NE(found, nullptr) << category;
    EXPECT_STREQ(found->description.c_str(), describe(category).description.c_str());
    EXPECT_STREQ(found->action.c_str(), describe(category).action.c_str());
    ASSERT_NE(map.findId(key), nullptr);
    EXPECT_EQ(map.findId(key)->level, bex::ll_warning);
  }
  EXPECT_EQ(map.find(error_id(0, 0x42, 10)), nullptr);
  EXPECT_EQ(map.findId(error_id(0, 0x42, 9 + 4096)), nullptr);

  std::set<unsigned> visited;
  map.forEach([&](const error_id& id, const error_description& texts) {
    EXPECT_STREQ(texts.description.c_str(), describe(id.module).description.c_str());
    visited.insert(id.module);
  });
  EXPECT_EQ(visited.size(), 256u);
}

// A map filled from the registry shares the registry's characters.
TEST(ErrorMapTest, FoundTextsAreTheRegistrysOwn) {
  bex::error_map map;
  ASSERT_TRUE(bex::error_manager::findErrors(zarn_string("^00-0056$"), map));
  ASSERT_EQ(map.size(), 1u);
  const error_description registered = bex::error_manager::errorInfo(bex::errors::E000056);
  EXPECT_EQ(map.find(bex::errors::E000056)->description.data(), registered.description.data());
  EXPECT_EQ(map.find(bex::errors::E000056)->action.data(), registered.action.data());
}

}  // namespace
