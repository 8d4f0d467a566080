#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The kinds of client, as bit values. A replication link that both sends and receives carries both
// replication bits.
enum zarn_client_type : uint32_t {
  zarn_client_normal = 1,
  zarn_client_replication_destination = 2,
  zarn_client_replication_source = 4,
  zarn_client_replication_bidirectional = 6,
  zarn_client_internal = 8,
  zarn_client_embedded = 16,
};

// The name of a client type as the statistics print it; "unknown" for any value not listed above.
const zarn_string& getClientType(zarn_client_type type);

}  // namespace zarn
