#include "zarn/core/zarn_client_disconnect_type.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string text(uint32_t type) {
  const zarn::zarn_string& s = zarn::getClientDisconnectType(static_cast<zarn::zarn_client_disconnect_type>(type));
  return std::string(s.data(), s.size());
}

TEST(zarn_client_disconnect_type, single_reasons_have_names_everything_else_is_connection_closed) {
  const std::map<uint32_t, std::string> named = {
      {2, "slow client"},  {4, "name in use"},         {8, "message type"}, {16, "unknown command"}, {32, "auth"},
      {64, "entitlement"}, {128, "entitlement reset"}, {256, "action"},     {512, "heartbeat"},
  };
  for (uint32_t type = 0; type <= 1024; ++type) {
    const auto found = named.find(type);
    EXPECT_EQ(text(type), found != named.end() ? found->second : "connection closed") << "type " << type;
  }
  EXPECT_EQ(text(96), "connection closed") << "two reasons together are not a reason";
  EXPECT_EQ(text(UINT32_MAX), "connection closed");
}

}  // namespace
