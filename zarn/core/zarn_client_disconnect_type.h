#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// Why a client was disconnected, as bit values.
enum zarn_client_disconnect_type : uint32_t {
  zarn_disconnect_connection_closed = 1,
  zarn_disconnect_slow_client = 2,
  zarn_disconnect_name_in_use = 4,
  zarn_disconnect_message_type = 8,
  zarn_disconnect_unknown_command = 16,
  zarn_disconnect_auth = 32,
  zarn_disconnect_entitlement = 64,
  zarn_disconnect_entitlement_reset = 128,
  zarn_disconnect_action = 256,
  zarn_disconnect_heartbeat = 512,
};

// The text of a disconnect reason for status events and logs; "connection closed" for any value that is not
// one of the single reasons above (0, 1 and combinations included).
const zarn_string& getClientDisconnectType(zarn_client_disconnect_type type);

}  // namespace zarn
