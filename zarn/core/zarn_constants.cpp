#include "zarn/core/zarn_constants.h"

#include "zarn/core/zarn_init_priority.h"

// Defined in one file so that they are built in this order.
namespace zarn::zarn_constants {

#define ZARN_CONSTANT(name, text) [[gnu::init_priority(::zarn::name_table_init_priority)]] const zarn_string name(text)

[[gnu::init_priority(::zarn::name_table_init_priority)]] const zarn_string empty;
ZARN_CONSTANT(comma, ",");
ZARN_CONSTANT(InetAddr, "InetAddr");
ZARN_CONSTANT(active, "active");
ZARN_CONSTANT(all_topic_metadata, "all_topic_metadata");
ZARN_CONSTANT(always, "always");
ZARN_CONSTANT(zarn, "zarn");
ZARN_CONSTANT(zarn_admin, "zarn-admin");
ZARN_CONSTANT(zarn_replication, "zarn-replication");
ZARN_CONSTANT(zarn_replication_secure, "zarn-replication-secure");
ZARN_CONSTANT(zarn_unix, "zarn-unix");
ZARN_CONSTANT(any, "any");
ZARN_CONSTANT(ascii, "ascii");
ZARN_CONSTANT(async, "async");
ZARN_CONSTANT(at_least_once, "at-least-once");
ZARN_CONSTANT(at_most_once, "at-most-once");
ZARN_CONSTANT(bflat, "bflat");
ZARN_CONSTANT(binary, "binary");
ZARN_CONSTANT(bookmark, "bookmark");
ZARN_CONSTANT(bson, "bson");
ZARN_CONSTANT(cascade, "cascade");
ZARN_CONSTANT(clear, "clear");
ZARN_CONSTANT(coalesce, "coalesce");
ZARN_CONSTANT(complete, "complete");
ZARN_CONSTANT(composite_global, "composite-global");
ZARN_CONSTANT(composite_local, "composite-local");
ZARN_CONSTANT(connected, "connected");
ZARN_CONSTANT(connecting, "connecting");
ZARN_CONSTANT(creation, "creation");
ZARN_CONSTANT(default_string, "default");
ZARN_CONSTANT(delete_string, "delete");
ZARN_CONSTANT(delta, "delta");
ZARN_CONSTANT(disabled, "disabled");
ZARN_CONSTANT(disconnected, "disconnected");
ZARN_CONSTANT(earliest, "earliest");
ZARN_CONSTANT(einval, "EINVAL: Invalid Value");
ZARN_CONSTANT(embedded, "embedded");
ZARN_CONSTANT(enabled, "enabled");
ZARN_CONSTANT(epoch, "epoch");
ZARN_CONSTANT(false_string, "false");
ZARN_CONSTANT(fast, "fast");
ZARN_CONSTANT(fix, "fix");
ZARN_CONSTANT(fix_session, "fix-session");
ZARN_CONSTANT(idle, "idle");
ZARN_CONSTANT(inline_string, "inline");
ZARN_CONSTANT(insert, "insert");
ZARN_CONSTANT(internal, "internal");
ZARN_CONSTANT(json, "json");
ZARN_CONSTANT(keys, "keys");
ZARN_CONSTANT(latest, "latest");
ZARN_CONSTANT(logon, "logon");
ZARN_CONSTANT(msgpack, "msgpack");
ZARN_CONSTANT(none, "none");
ZARN_CONSTANT(noop, "noop");
ZARN_CONSTANT(now, "now");
ZARN_CONSTANT(nvfix, "nvfix");
ZARN_CONSTANT(openonload_tcp, "openonload-tcp");
ZARN_CONSTANT(parse_error, "parse error");
ZARN_CONSTANT(persistent, "persistent");
ZARN_CONSTANT(preallocated, "preallocated");
ZARN_CONSTANT(previous, "previous");
ZARN_CONSTANT(processing, "processing");
ZARN_CONSTANT(proportional, "proportional");
ZARN_CONSTANT(protobuf, "protobuf");
ZARN_CONSTANT(ptcp, "ptcp");
ZARN_CONSTANT(queue, "queue");
ZARN_CONSTANT(queue_passthrough, "queue_passthrough");
ZARN_CONSTANT(queue_underlying, "queue_underlying");
ZARN_CONSTANT(queued, "queued");
ZARN_CONSTANT(rdma, "rdma");
ZARN_CONSTANT(replicate, "replicate");
ZARN_CONSTANT(replicate_filter, "replicate_filter");
ZARN_CONSTANT(replicating, "replicating");
ZARN_CONSTANT(resync_init, "resync_init");
ZARN_CONSTANT(resync_replay, "resync_replay");
ZARN_CONSTANT(round_robin, "round-robin");
ZARN_CONSTANT(rsocket, "rsocket");
ZARN_CONSTANT(safe, "safe");
ZARN_CONSTANT(sending_queued, "sending queued");
ZARN_CONSTANT(shm, "shm");
ZARN_CONSTANT(soap, "soap");
ZARN_CONSTANT(soapxml, "soapxml");
ZARN_CONSTANT(sow, "sow");
ZARN_CONSTANT(sow_and_subscribe_replace, "sow_and_subscribe_replace");
ZARN_CONSTANT(sow_coalesce, "sow coalesce");
ZARN_CONSTANT(sow_compact, "sow compact");
ZARN_CONSTANT(sow_history_prune, "sow history prune");
ZARN_CONSTANT(sow_remap, "sow remap");
ZARN_CONSTANT(strict, "strict");
ZARN_CONSTANT(sublet, "sublet");
ZARN_CONSTANT(subscribe, "subscribe");
ZARN_CONSTANT(subscribe_replace, "subscribe_replace");
ZARN_CONSTANT(sync, "sync");
ZARN_CONSTANT(tcp, "tcp");
ZARN_CONSTANT(tcps, "tcps");
ZARN_CONSTANT(topic_metadata, "topic_metadata");
ZARN_CONSTANT(transient, "transient");
ZARN_CONSTANT(true_string, "true");
ZARN_CONSTANT(txlog, "txlog");
ZARN_CONSTANT(unstable_update, "unstable update");
ZARN_CONSTANT(unsubscribe, "unsubscribe");
ZARN_CONSTANT(unsubscribe_all, "unsubscribe_all");
ZARN_CONSTANT(unsubscribe_begin, "unsubscribe_begin");
ZARN_CONSTANT(unsubscribe_client, "unsubscribe_client");
ZARN_CONSTANT(update, "update");
ZARN_CONSTANT(v4, "v4");
ZARN_CONSTANT(v6, "v6");
ZARN_CONSTANT(websocket, "websocket");
ZARN_CONSTANT(xml, "xml");
ZARN_CONSTANT(unknown, "unknown");

#undef ZARN_CONSTANT

}  // namespace zarn::zarn_constants
