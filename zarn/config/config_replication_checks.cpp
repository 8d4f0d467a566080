#include <cstdint>
#include <set>
#include <string>

#include "toolkit/util/string_utils.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/config_pattern_match.h"
#include "zarn/config/config_replication_protocol.h"
#include "zarn/config/config_topic_identity.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/view/zarn_control.h"

namespace zarn::_zarn_config_detail {

using namespace zarn_config;

namespace {

constexpr std::uint64_t kMaxSyncDestinations = 63;

std::uint64_t lineOf(std::int32_t line) { return static_cast<std::uint64_t>(line); }

bool isPattern(const zarn_string& text) { return bex::string_utils::isRegex(text); }

// Whether the journal topic `logged` records the replicated topic `name` of `messageType`. Two patterns are
// taken to overlap whatever their message types.
bool recordsReplicatedTopic(const tTransactionLogTopic& logged, const zarn_string& name,
                            const zarn_string& messageType) {
  const bool loggedIsPattern = isPattern(logged.Name.value);
  const bool nameIsPattern = isPattern(name);
  if (loggedIsPattern && nameIsPattern) return true;
  if (logged.MessageType.value != messageType) return false;
  if (logged.Name.value == name) return true;
  if (loggedIsPattern) return matchesPattern(logged.Name.value, name);
  return nameIsPattern && matchesPattern(name, logged.Name.value);
}

bool isReplicatedTopicJournaled(const tTransactionLog& log, const tReplicationTopic& topic) {
  if (log.topics.empty()) return false;
  if (topic.Name.value == control::topicName() && topic.MessageType.value == control::messageType()) return true;
  for (const tTransactionLogTopic& logged : log.topics) {
    if (recordsReplicatedTopic(logged, topic.Name.value, topic.MessageType.value)) return true;
  }
  return false;
}

// Whether the journal topic `logged` records the queue text `text` of `messageType`.
bool recordsQueueText(const tTransactionLogTopic& logged, const zarn_string& text, const zarn_string& messageType) {
  if (logged.MessageType.value != messageType) return false;
  if (text == logged.Name.value) return true;
  const bool loggedIsPattern = isPattern(logged.Name.value);
  if (!isPattern(text)) return loggedIsPattern && matchesPattern(logged.Name.value, text);
  return loggedIsPattern || matchesPattern(text, logged.Name.value);
}

void reportMissingJournal(const zarn_config_data& data) {
  if (data.TransactionLog.present) return;
  error("TransactionLog definition is required when Replication is enabled.");
}

}  // namespace

void _zarn_config_impl::_validateReplication() {
  const zarn_config_data& data = *_data;
  if (data.replicationDestinations.empty()) return;
  reportMissingJournal(data);
  std::set<zarn_string> addresses;
  zarn_string duplicates;
  for (const tReplicationDestination& destination : data.replicationDestinations) {
    for (const tReplicationTransport& transport : destination.transports) {
      for (const zarn_config_string& address : transport.addresses) {
        if (addresses.insert(address.value).second) continue;
        duplicates += "Replication Destination '" + destination.Name.value + "' provides a duplicate InetAddr '" +
                      address.value + "' on " + getConfigLocation(lineOf(address.line)) +
                      ". The InetAddr must be distinct across all Replication Destinations.\n";
      }
    }
  }
  if (!duplicates.empty()) error(duplicates);
  std::uint64_t syncCount = 0;
  for (const tReplicationDestination& destination : data.replicationDestinations) {
    if (destination.SyncType.value == "sync" && ++syncCount > kMaxSyncDestinations) {
      error("Replication Destination '" + destination.Name.value + "' of sync type '" + destination.SyncType.value +
            "' on " + getConfigLocation(destination.line) + " exceeds the max sync replication destination count of " +
            zarn_string(std::to_string(kMaxSyncDestinations).c_str()));
    }
    for (const tReplicationTopic& topic : destination.topics) {
      const zarn_string described = "Topic '" + topic.Name.value + "' of type '" + topic.MessageType.value + "'";
      if (isStatisticsTopic(topic.Name.value)) {
        warning(described + " on " + getConfigLocation(topic.line) +
                " is an internal ZARN topic, and will not be replicated.");
      }
      if (!isReplicatedTopicJournaled(data.TransactionLog, topic)) {
        error(described + " needs to be added to the TransactionLog section on " +
              getConfigLocation(data.TransactionLog.line) + ".");
      }
    }
  }
}

void _zarn_config_impl::_validateReplicationTransports() {
  const zarn_config_data& data = *_data;
  if (data.TransactionLog.present) return;
  for (const tTransport& transport : data.transports) {
    if (!isReplicationProtocol(transport.Type.value)) continue;
    error("TransactionLog definition required when defining a 'zarn-replication' Transport type.");
  }
}

bool _zarn_config_impl::_isQueueJournaled(const tQueueDefinition& queue) const {
  const std::vector<tTransactionLogTopic>& logged = _data->TransactionLog.topics;
  bool nameCovered = false;
  bool underlyingCovered = false;
  for (auto topic = logged.begin(); topic != logged.end() && !(nameCovered && underlyingCovered); ++topic) {
    nameCovered = nameCovered || recordsQueueText(*topic, queue.Name.value, queue.MessageType.value);
    underlyingCovered =
        underlyingCovered || recordsQueueText(*topic, queue.UnderlyingTopic.value, queue.MessageType.value);
  }
  return nameCovered && underlyingCovered;
}

}  // namespace zarn::_zarn_config_detail
