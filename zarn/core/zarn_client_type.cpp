#include "zarn/core/zarn_client_type.h"

#include "zarn/core/zarn_constants.h"
#include "zarn/core/zarn_init_priority.h"

namespace zarn {
namespace {

[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_normal("normal");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_replicationDestination("replication_destination");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_replicationSource("replication_source");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_replicationBidirectional(
    "replication_bidirectional");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_internal("internal");
[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_embedded("embedded");

}  // namespace

const zarn_string& getClientType(zarn_client_type type) {
  switch (type) {
    case zarn_client_normal:
      return g_normal;
    case zarn_client_replication_destination:
      return g_replicationDestination;
    case zarn_client_replication_source:
      return g_replicationSource;
    case zarn_client_replication_bidirectional:
      return g_replicationBidirectional;
    case zarn_client_internal:
      return g_internal;
    case zarn_client_embedded:
      return g_embedded;
  }
  return zarn_constants::unknown;
}

}  // namespace zarn
