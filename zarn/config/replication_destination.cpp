#include "zarn/config/replication_destination.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "zarn/config/config_select_node.h"
#include "zarn/config/peer_transport_checks.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node_vector.h"
#include "zarn/view/zarn_control.h"

namespace zarn::zarn_config {

namespace {

constexpr const char* kDefaultName = "unknown";

// Numbers unnamed replication transports for the whole process, so no two share a name even when texts are
// read on several threads; it is never reset.
std::atomic<std::uint64_t> g_transportNumber{0};

// Items of a comma-separated list; the character right after a separating comma always belongs to the next
// item, so a doubled comma starts an item with a comma.
std::vector<zarn_string> timeoutItems(const zarn_string& text) {
  std::vector<zarn_string> items;
  zarn_string::size_type start = 0;
  zarn_string::size_type separator = text.find(',');
  while (separator != zarn_string::npos) {
    items.emplace_back(text, start, separator - start);
    start = separator + 1;
    separator = start + 1 < text.size() ? text.find(',', start + 1) : zarn_string::npos;
  }
  items.emplace_back(text, start, text.size() - start);
  return items;
}

}  // namespace

tReplicationTransport::tReplicationTransport(xmlNodePtr node) : zarn_config_node(node, {"InetAddr"}) {
  _nameAfterDestination();
  Type = values["Type"];
  IpProtocolPrefer = values["IpProtocolPrefer"];
  addresses = peerAddresses(*this);
  _readReconnectTimeouts();
  authenticator = tAuthenticator(Name.value, selectNode(xmlNode, "./Authenticator"));
  authentication = tAuthentication(Type.value, selectNode(xmlNode, "./Authentication"));
  for (const char* child : {"Name", "IpProtocolPrefer", "Authenticator", "Authentication", "Certificate", "PrivateKey",
                            "VerifyClient", "CAFile", "CAPath"}) {
    values[child];
  }
  missingElementError("Type", Type.set);
  _checkTimeoutCount();
  warnWithoutPeerAddresses(*this, "Replication", addresses);
  checkPeerTransportType(*this, Type);
  checkIpProtocolPrefer(*this, IpProtocolPrefer);
}

void tReplicationTransport::_nameAfterDestination() {
  const zarn_config_string own = values["Name"];
  zarn_string text = zarn_config_string(selectNode(xmlNode, "../Name")).value + "-";
  if (own.set) text += own.value;
  if (std::as_const(text).back() == '-')
    text += std::to_string(g_transportNumber.fetch_add(1, std::memory_order_relaxed)).c_str();
  // The map holds the completed name, as the member does, for the readers that look it up by name.
  if (!own.set) values.insert("Name", text);
  Name = zarn_config_string(text, kDefaultName, 0);
}

void tReplicationTransport::_readReconnectTimeouts() {
  const zarn_config_string text = values["ReconnectTimeout"];
  if (!text.set) return;
  for (const zarn_string& item : timeoutItems(text.value)) {
    reconnectTimeouts.push_back(item.empty() ? zarn_config_interval()
                                             : zarn_config_interval(item, text.name, text.line));
  }
}

void tReplicationTransport::_checkTimeoutCount() {
  if (reconnectTimeouts.size() == 1) return;
  if (reconnectTimeouts.empty()) {
    reconnectTimeouts.emplace_back("0s", kDefaultName, 0);
    return;
  }
  if (reconnectTimeouts.size() == addresses.size()) return;
  error("ReconnectTimeout on " + getConfigLocation(line) + " specifies " +
        std::to_string(reconnectTimeouts.size()).c_str() + " entries, but this Transport has " +
        std::to_string(addresses.size()).c_str() + " addresses. A ReconnectTimeout must either specify 1 value " +
        " to use for all addresses, or a distinct value for each address.");
}

tReplicationTopic::tReplicationTopic(xmlNodePtr node)
    : zarn_config_node(node),
      Name(values["Name"]),
      MessageType(values["MessageType"]),
      Filter(values["Filter"]),
      IncludeValidation(values["IncludeValidation"]),
      ExcludeValidation(values["ExcludeValidation"]) {
  values.getString("Name", Name, ".*");
  if (Name.value != control::topicName()) checkTopicName(Name);
  missingElementError("MessageType", MessageType.set);
  checkMessageType(MessageType);
  checkFilter(Filter);
  const std::vector<zarn_string> validations{
      "txlog", "replicate", "sow", "cascade", "keys", "replicate_filter", "queue_passthrough"};
  checkOneOrMoreOf("IncludeValidation", IncludeValidation, validations);
  checkOneOrMoreOf("ExcludeValidation", ExcludeValidation, validations);
}

tReplicationDestination::tReplicationDestination(xmlNodePtr node)
    : zarn_config_node(node, {"Topic", "Transport"}),
      Name(values["Name"]),
      Group(values["Group"]),
      SyncType(values["SyncType"]),
      PassThrough(values["PassThrough"]),
      ResyncPassThrough(values["ResyncPassThrough"]) {
  if (Name.set && !Group.set) Group = Name;
  if (Group.set && !Name.set) Name = Group;
  missingElementError("Group", Group.set);
  transports = zarn_config_node_vector<tReplicationTransport>(xmlNode, "./Transport");
  topics = zarn_config_node_vector<tReplicationTopic>(xmlNode, "./Topic");
  Compression = zarn_config_boolean(values["Compression"]);
  BandwidthLimit = zarn_config_bytes(values["BandwidthLimit"]);
  AckConflationInterval = zarn_config_interval(values["AckConflationInterval"]);
  _limitPacingInterval("AckConflationInterval", AckConflationInterval);
  for (const char* child : {"Transport", "Topic"}) values[child];
  missingElementsError("Transport", transports);
  values.getBoolean("Compression", Compression, "disabled");
  if (Compression._value) _readCompression();
  checkOneOf("SyncType", SyncType, {"sync", "async"});
}

void tReplicationDestination::_limitPacingInterval(const char* key, zarn_config_interval& member) {
  if (!values[key].set) return;
  values.enforceMinimumInterval(key, member, "1us");
  values.enforceMaximumInterval(key, member, "1s");
}

void tReplicationDestination::_readCompression() {
  CompressionFlushInterval = zarn_config_interval(values["CompressionFlushInterval"]);
  _limitPacingInterval("CompressionFlushInterval", CompressionFlushInterval);
  CompressionType = values["CompressionType"];
  values.getString("CompressionType", CompressionType, "zlib");
  checkOneOf("CompressionType", CompressionType, {"zlib", "zstd"});
}

}  // namespace zarn::zarn_config
