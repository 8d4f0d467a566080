#include "zarn/core/zarn_client_disconnect_type.h"

#include "zarn/core/zarn_init_priority.h"

namespace zarn {
namespace {

[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_connectionClosed("connection closed");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_slowClient("slow client");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_nameInUse("name in use");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_messageType("message type");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_unknownCommand("unknown command");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_auth("auth");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_entitlement("entitlement");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_entitlementReset("entitlement reset");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_action("action");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_heartbeat("heartbeat");

}  // namespace

const zarn_string& getClientDisconnectType(zarn_client_disconnect_type type) {
  switch (type) {
    case zarn_disconnect_slow_client:
      return g_slowClient;
    case zarn_disconnect_name_in_use:
      return g_nameInUse;
    case zarn_disconnect_message_type:
      return g_messageType;
    case zarn_disconnect_unknown_command:
      return g_unknownCommand;
    case zarn_disconnect_auth:
      return g_auth;
    case zarn_disconnect_entitlement:
      return g_entitlement;
    case zarn_disconnect_entitlement_reset:
      return g_entitlementReset;
    case zarn_disconnect_action:
      return g_action;
    case zarn_disconnect_heartbeat:
      return g_heartbeat;
    case zarn_disconnect_connection_closed:
      break;
  }
  return g_connectionClosed;
}

}  // namespace zarn
