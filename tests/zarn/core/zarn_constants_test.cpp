#include "zarn/core/zarn_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zarn::zarn_string;

// Read by a static initialiser of this file, which runs after the constants were built.
const zarn_string g_copiedBeforeMain = zarn::zarn_constants::json;

struct constant_case {
  const zarn_string* constant;
  const char* text;
};

TEST(zarn_constants, every_constant_holds_its_text) {
  const std::vector<constant_case> cases = {
      {&zarn::zarn_constants::comma, ","},
      {&zarn::zarn_constants::InetAddr, "InetAddr"},
      {&zarn::zarn_constants::active, "active"},
      {&zarn::zarn_constants::all_topic_metadata, "all_topic_metadata"},
      {&zarn::zarn_constants::always, "always"},
      {&zarn::zarn_constants::zarn, "zarn"},
      {&zarn::zarn_constants::zarn_admin, "zarn-admin"},
      {&zarn::zarn_constants::zarn_replication, "zarn-replication"},
      {&zarn::zarn_constants::zarn_replication_secure, "zarn-replication-secure"},
      {&zarn::zarn_constants::zarn_unix, "zarn-unix"},
      {&zarn::zarn_constants::any, "any"},
      {&zarn::zarn_constants::ascii, "ascii"},
      {&zarn::zarn_constants::async, "async"},
      {&zarn::zarn_constants::at_least_once, "at-least-once"},
      {&zarn::zarn_constants::at_most_once, "at-most-once"},
      {&zarn::zarn_constants::bflat, "bflat"},
      {&zarn::zarn_constants::binary, "binary"},
      {&zarn::zarn_constants::bookmark, "bookmark"},
      {&zarn::zarn_constants::bson, "bson"},
      {&zarn::zarn_constants::cascade, "cascade"},
      {&zarn::zarn_constants::clear, "clear"},
      {&zarn::zarn_constants::coalesce, "coalesce"},
      {&zarn::zarn_constants::complete, "complete"},
      {&zarn::zarn_constants::composite_global, "composite-global"},
      {&zarn::zarn_constants::composite_local, "composite-local"},
      {&zarn::zarn_constants::connected, "connected"},
      {&zarn::zarn_constants::connecting, "connecting"},
      {&zarn::zarn_constants::creation, "creation"},
      {&zarn::zarn_constants::default_string, "default"},
      {&zarn::zarn_constants::delete_string, "delete"},
      {&zarn::zarn_constants::delta, "delta"},
      {&zarn::zarn_constants::disabled, "disabled"},
      {&zarn::zarn_constants::disconnected, "disconnected"},
      {&zarn::zarn_constants::earliest, "earliest"},
      {&zarn::zarn_constants::einval, "EINVAL: Invalid Value"},
      {&zarn::zarn_constants::embedded, "embedded"},
      {&zarn::zarn_constants::enabled, "enabled"},
      {&zarn::zarn_constants::epoch, "epoch"},
      {&zarn::zarn_constants::false_string, "false"},
      {&zarn::zarn_constants::fast, "fast"},
      {&zarn::zarn_constants::fix, "fix"},
      {&zarn::zarn_constants::fix_session, "fix-session"},
      {&zarn::zarn_constants::idle, "idle"},
      {&zarn::zarn_constants::inline_string, "inline"},
      {&zarn::zarn_constants::insert, "insert"},
      {&zarn::zarn_constants::internal, "internal"},
      {&zarn::zarn_constants::json, "json"},
      {&zarn::zarn_constants::keys, "keys"},
      {&zarn::zarn_constants::latest, "latest"},
      {&zarn::zarn_constants::logon, "logon"},
      {&zarn::zarn_constants::msgpack, "msgpack"},
      {&zarn::zarn_constants::none, "none"},
      {&zarn::zarn_constants::noop, "noop"},
      {&zarn::zarn_constants::now, "now"},
      {&zarn::zarn_constants::nvfix, "nvfix"},
      {&zarn::zarn_constants::openonload_tcp, "openonload-tcp"},
      {&zarn::zarn_constants::parse_error, "parse error"},
      {&zarn::zarn_constants::persistent, "persistent"},
      {&zarn::zarn_constants::preallocated, "preallocated"},
      {&zarn::zarn_constants::previous, "previous"},
      {&zarn::zarn_constants::processing, "processing"},
      {&zarn::zarn_constants::proportional, "proportional"},
      {&zarn::zarn_constants::protobuf, "protobuf"},
      {&zarn::zarn_constants::ptcp, "ptcp"},
      {&zarn::zarn_constants::queue, "queue"},
      {&zarn::zarn_constants::queue_passthrough, "queue_passthrough"},
      {&zarn::zarn_constants::queue_underlying, "queue_underlying"},
      {&zarn::zarn_constants::queued, "queued"},
      {&zarn::zarn_constants::rdma, "rdma"},
      {&zarn::zarn_constants::replicate, "replicate"},
      {&zarn::zarn_constants::replicate_filter, "replicate_filter"},
      {&zarn::zarn_constants::replicating, "replicating"},
      {&zarn::zarn_constants::resync_init, "resync_init"},
      {&zarn::zarn_constants::resync_replay, "resync_replay"},
      {&zarn::zarn_constants::round_robin, "round-robin"},
      {&zarn::zarn_constants::rsocket, "rsocket"},
      {&zarn::zarn_constants::safe, "safe"},
      {&zarn::zarn_constants::sending_queued, "sending queued"},
      {&zarn::zarn_constants::shm, "shm"},
      {&zarn::zarn_constants::soap, "soap"},
      {&zarn::zarn_constants::soapxml, "soapxml"},
      {&zarn::zarn_constants::sow, "sow"},
      {&zarn::zarn_constants::sow_and_subscribe_replace, "sow_and_subscribe_replace"},
      {&zarn::zarn_constants::sow_coalesce, "sow coalesce"},
      {&zarn::zarn_constants::sow_compact, "sow compact"},
      {&zarn::zarn_constants::sow_history_prune, "sow history prune"},
      {&zarn::zarn_constants::sow_remap, "sow remap"},
      {&zarn::zarn_constants::strict, "strict"},
      {&zarn::zarn_constants::sublet, "sublet"},
      {&zarn::zarn_constants::subscribe, "subscribe"},
      {&zarn::zarn_constants::subscribe_replace, "subscribe_replace"},
      {&zarn::zarn_constants::sync, "sync"},
      {&zarn::zarn_constants::tcp, "tcp"},
      {&zarn::zarn_constants::tcps, "tcps"},
      {&zarn::zarn_constants::topic_metadata, "topic_metadata"},
      {&zarn::zarn_constants::transient, "transient"},
      {&zarn::zarn_constants::true_string, "true"},
      {&zarn::zarn_constants::txlog, "txlog"},
      {&zarn::zarn_constants::unstable_update, "unstable update"},
      {&zarn::zarn_constants::unsubscribe, "unsubscribe"},
      {&zarn::zarn_constants::unsubscribe_all, "unsubscribe_all"},
      {&zarn::zarn_constants::unsubscribe_begin, "unsubscribe_begin"},
      {&zarn::zarn_constants::unsubscribe_client, "unsubscribe_client"},
      {&zarn::zarn_constants::update, "update"},
      {&zarn::zarn_constants::v4, "v4"},
      {&zarn::zarn_constants::v6, "v6"},
      {&zarn::zarn_constants::websocket, "websocket"},
      {&zarn::zarn_constants::xml, "xml"},
      {&zarn::zarn_constants::unknown, "unknown"},
  };
  ASSERT_EQ(cases.size() + 1, 110u) << "the empty constant completes the set";
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(c.constant->data(), c.constant->size()), c.text);
  }
}

TEST(zarn_constants, empty_shares_the_static_empty_block) {
  EXPECT_TRUE(zarn::zarn_constants::empty.empty());
  EXPECT_TRUE(zarn::zarn_constants::empty.pImpl()->isNullInstance());
}

TEST(zarn_constants, are_built_before_other_static_initialisers) {
  EXPECT_EQ(g_copiedBeforeMain, "json");
  EXPECT_EQ(g_copiedBeforeMain.pImpl(), zarn::zarn_constants::json.pImpl()) << "a copy shares the block";
}

}  // namespace
