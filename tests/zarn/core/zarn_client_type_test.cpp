#include "zarn/core/zarn_client_type.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string text(uint32_t type) {
  const zarn::zarn_string& s = zarn::getClientType(static_cast<zarn::zarn_client_type>(type));
  return std::string(s.data(), s.size());
}

TEST(zarn_client_type, names_listed_values_and_unknown_for_the_rest) {
  const std::map<uint32_t, std::string> named = {
      {1, "normal"},
      {2, "replication_destination"},
      {4, "replication_source"},
      {6, "replication_bidirectional"},
      {8, "internal"},
      {16, "embedded"},
  };
  for (uint32_t type = 0; type <= 64; ++type) {
    const auto found = named.find(type);
    EXPECT_EQ(text(type), found != named.end() ? found->second : "unknown") << "type " << type;
  }
  EXPECT_EQ(text(24), "unknown") << "the embedded client's combined bits have no name of their own";
  EXPECT_EQ(text(UINT32_MAX), "unknown");
}

}  // namespace
