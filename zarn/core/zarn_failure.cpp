#include "zarn/core/zarn_failure.h"

#include <iterator>

#include "zarn/core/zarn_constants.h"
#include "zarn/core/zarn_init_priority.h"

namespace zarn {
namespace {

[[gnu::init_priority(name_table_init_priority)]] const zarn_string g_failureTexts[] = {
    zarn_string("no failure"),
    zarn_string("name in use"),
    zarn_string("logon failed"),
    zarn_string("logon required"),
    zarn_string("invalid topic or filter"),
    zarn_string("invalid topic"),
    zarn_string("invalid subId"),
    zarn_string("invalid bookmark"),
    zarn_string("no topic or filter"),
    zarn_string("no topic"),
    zarn_string("no client name"),
    zarn_string("bad filter"),
    zarn_string("bad sow key"),
    zarn_string("bad regex topic"),
    zarn_string("regex topic not supported"),
    zarn_string("message type mismatch"),
    zarn_string("subid in use"),
    zarn_string("sow store failed"),
    zarn_string("parse error"),
    zarn_string("parse no break found"),
    zarn_string("parse format error"),
    zarn_string("parse tag error"),
    zarn_string("parse missing field separator"),
    zarn_string("parse soap format error"),
    zarn_string("auth module not initialized"),
    zarn_string("auth failure"),
    zarn_string("not entitled"),
    zarn_string("not supported"),
    zarn_string("tx store failure"),
    zarn_string("duplicate logon attempt"),
    zarn_string("replication version mismatch"),
    zarn_string("txn replay failed"),
    zarn_string("invalid orderby"),
    zarn_string("sow canceled"),
    zarn_string("invalid options"),
    zarn_string("replication logon retry"),
    zarn_string("replication group name mismatch"),
    zarn_string("authentication disabled"),
    zarn_string("unknown command"),
    zarn_string("no filter or bookmark"),
    zarn_string("invalid message type"),
    zarn_string("replication validation failed"),
    zarn_string("orderby too large"),
    zarn_string("duplicate"),
    zarn_string("key generator failed"),
    zarn_string("orderby required"),
    zarn_string("record exists"),
    zarn_string("replication self connect"),
    zarn_string("projection clause too large"),
    zarn_string("rejected by transport filter"),
    zarn_string("sow_delete command only supports one of: filter, sow_keys, bookmark, or data"),
    zarn_string("unknown"),
    zarn_string("unknown"),
    zarn_string("queue message acknowledgement (sow_delete_by_bookmark) is only supported for queue topics"),
    zarn_string("unknown"),
    zarn_string("client disconnect"),
};

static_assert(std::size(g_failureTexts) == zarn_failure::client_disconnect + 1);

}  // namespace

const zarn_string& zarn_failure::asString(unsigned long code) {
  return code < std::size(g_failureTexts) ? g_failureTexts[code] : zarn_constants::unknown;
}

}  // namespace zarn
