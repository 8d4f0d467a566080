#include "zarn/config/transport_elements.h"

#include "toolkit/util/inet/inet_address.h"
#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/system/memory_info.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/unit_parsers.h"
#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_replication_protocol.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

namespace {

constexpr int kBindAttempts = 2;

const config_name_set& transportTypes() {
  static const config_name_set types{
      "tcp",  "tcps",    "zarn-unix", "ptcp",          "zarn-replication", "zarn-replication-secure",
      "rdma", "rsocket", "shm",       "openonload-tcp"};
  return types;
}

// "<element>.<child> on <location> must be one of the following:\n" and a line per allowed name; an absent
// value is named `key` at the element's line.
void notOneOfError(const zarn_config_node& element, const zarn_string& key, const zarn_config_string& value,
                   const config_name_set& allowed) {
  zarn_string text = childMessagePrefix(element, key, value) + " must be one of the following:\n";
  for (const zarn_string& name : allowed) text += "  - " + name + "\n";
  error(text);
}

// The shortest decimal text of `number` followed by `unit`.
zarn_string decimalWithUnit(double number, const char* unit) {
  bex::string_ostr_stream out(32);
  out << number << unit;
  return out.move();
}

const tProtocol* configuredProtocol(const zarn_string& name) {
  for (const tProtocol& protocol : services().configuredProtocols()) {
    if (protocol.Name.value == name) return &protocol;
  }
  return nullptr;
}

// The top-level settings a transport defaults to; empty when no configuration is loaded.
struct transport_defaults {
  zarn_string messageDiskPath;
  zarn_string clientMessageAgeLimit;
  zarn_string clientMaxCapacity;
};

transport_defaults topLevelDefaults() {
  if (!isValid()) return {"", decimalWithUnit(0, "s"), decimalWithUnit(0, "%")};
  const zarn_config_data& data = zarn_config_data::global();
  return {data.MessageDiskPath.value, decimalWithUnit(static_cast<double>(data.ClientMessageAgeLimit.value) / 1e9, "s"),
          decimalWithUnit(data.ClientMaxCapacity.value * 100, "%")};
}

}  // namespace

tTransport::tTransport(xmlNodePtr node)
    : zarn_config_node(node, {"TransportFilter"}),
      Name(values["Name"]),
      Type(values["Type"]),
      MessageType(values["MessageType"]),
      Protocol(values["Protocol"]),
      MessageMemoryLimit(values["MessageMemoryLimit"]),
      MessageDiskLimit(values["MessageDiskLimit"]),
      MessageDiskPath(values["MessageDiskPath"]),
      ClientMessageAgeLimit(values["ClientMessageAgeLimit"]),
      ClientMaxCapacity(values["ClientMaxCapacity"]) {
  BandwidthLimit = zarn_config_bytes(values["BandwidthLimit"]);
  InitialState = zarn_config_boolean(values["InitialState"]);
  missingElementError("Name", Name.set);
  _checkType();
  const bool replication = _zarn_config_detail::isReplicationProtocol(Type.value);
  if (!replication) values.getString("Protocol", Protocol, "zarn");
  if (Type.value == "tcps") _checkSecureType();
  if (Type.value == "zarn-unix") _checkUnixType();
  _applyLimits();
  if (!MessageMemoryLimit.valid && !MessageDiskLimit.valid) _warnDeprecatedSlowClientSettings();
  if (!replication && Protocol.value == "zarn-replication") {
    error(name + " on " + getConfigLocation(line) + " is using a Protocol of 'zarn-replication' which is invalid for " +
          "the Type of '" + Type.value + "'.\nWe recommend using the 'zarn' Protocol.");
  }
  if (Name.value == "zarn-admin") {
    error(childMessagePrefix(*this, "Name", Name) + " can not use the reserved name 'zarn-admin'.\n");
  }
  if (!replication) _checkProtocolAndMessageType();
  if (Type.value == "ptcp") missingElementError("PTCPDirectory", values["PTCPDirectory"].set);
  if (values.contains("InetAddr")) checkListeningAddress(*this, values["InetAddr"]);
  authentication = tAuthentication(Name.value, selectNode(xmlNode, "./Authentication"));
  entitlement = tEntitlement(Name.value, selectNode(xmlNode, "./Entitlement"));
  values.getBoolean("InitialState", InitialState, "enabled");
  filters = zarn_config_node_vector<tTransportFilter>(xmlNode, "./TransportFilter");
}

void tTransport::_checkType() const {
  if (!isValidationEnabled() || transportTypes().count(Type.value) != 0) return;
  notOneOfError(*this, "Type", Type, transportTypes());
}

void tTransport::_checkSecureType() {
  const bool certificate = values["Certificate"].set;
  const bool privateKey = values["PrivateKey"].set;
  if (!certificate || !privateKey) {
    const char* missing = certificate  ? "a PrivateKey."
                          : privateKey ? "a Certificate."
                                       : "a Certificate and a PrivateKey.";
    error("The " + Type.value + " Transport on " + getConfigLocation(line) + " must provide " + missing);
  }
  if (Protocol.value == "zarn") return;
  const tProtocol* configured = configuredProtocol(Protocol.value);
  if (Protocol.value == "websocket" || (configured != nullptr && configured->Module.value == "websocket")) {
    Type.value = "tcp";
  }
}

void tTransport::_checkUnixType() const {
  const zarn_config_string fileName = values["FileName"];
  const zarn_config_string address = values["InetAddr"];
  if (!fileName.set && !address.set) {
    error("The zarn-unix Transport on " + getConfigLocation(line) + " must provide a FileName");
  } else if (fileName.set && address.set && fileName.value != address.value) {
    error("The zarn-unix Transport on " + getConfigLocation(line) + " may not provide both InetAddr and FileName.");
  }
}

void tTransport::_applyLimits() {
  const transport_defaults defaults = topLevelDefaults();
  values.getString("MessageDiskPath", MessageDiskPath, defaults.messageDiskPath);
  const std::uint64_t hostMemory = bex::system::memory::memoryTotalAtInit();
  // An unknown host total would pull every limit down to nothing.
  if (MessageMemoryLimit.valid && hostMemory != 0) {
    values.enforceMaximumBytes("MessageMemoryLimit", MessageMemoryLimit, bex::string_utils::sizeAsString(hostMemory));
  }
  values.getPercent("ClientMaxCapacity", ClientMaxCapacity, defaults.clientMaxCapacity);
  values.enforceMinimumPercent("ClientMaxCapacity", ClientMaxCapacity, ".01%");
  values.enforceMaximumPercent("ClientMaxCapacity", ClientMaxCapacity, "100%");
  values.getInterval("ClientMessageAgeLimit", ClientMessageAgeLimit, defaults.clientMessageAgeLimit);
  values.enforceMinimumInterval("ClientMessageAgeLimit", ClientMessageAgeLimit, "100ms");
}

void tTransport::_warnDeprecatedSlowClientSettings() const {
  // Read as their types so that a text that does not read is still reported; the values are not used.
  const zarn_config_string settings[] = {values["ClientBufferThreshold"],  values["ClientMaxBufferThreshold"],
                                         values["ClientOfflineDirectory"], values["ClientOfflineThreshold"],
                                         values["ClientOffline"],          values["SlowClientDisconnect"]};
  [[maybe_unused]] const zarn_config_bytes bufferThreshold(settings[0]);
  [[maybe_unused]] const zarn_config_bytes maxBufferThreshold(settings[1]);
  [[maybe_unused]] const zarn_config_unsigned offlineThreshold(settings[3]);
  [[maybe_unused]] const zarn_config_boolean offline(settings[4]);
  [[maybe_unused]] const zarn_config_boolean slowClientDisconnect(settings[5]);
  for (const zarn_config_string& setting : settings) {
    if (!setting.set) continue;
    warning("The Transport on " + getConfigLocation(line) +
            " uses deprecated parameters for managing slow clients. ZARN will run with the default slow client "
            "configuration. See the ZARN documentation for migration information.");
    return;
  }
}

void tTransport::_checkProtocolAndMessageType() const {
  if (isValidationEnabled() && configuredProtocol(Protocol.value) == nullptr) {
    config_name_set known;
    for (const tProtocol& protocol : services().configuredProtocols()) known.insert(protocol.Name.value);
    notOneOfError(*this, "Protocol", Protocol, known);
  }
  if (MessageType.set) {
    checkMessageType(MessageType);
    return;
  }
  if (!isValidationEnabled()) return;
  for (const tProtocol& protocol : services().configuredProtocols()) {
    if (protocol.Name.value != Protocol.value || protocol.Module.value == "zarn" ||
        protocol.Module.value == "websocket") {
      continue;
    }
    error(name + "." + Protocol.name + ".Module on " + getConfigLocation(static_cast<std::uint64_t>(Protocol.line)) +
          " doesn't support runtime selection of MessageType\n");
  }
}

void checkListeningAddress(const zarn_config_node& element, const zarn_config_string& address) {
  if (!isValidationEnabled() || !address.set) return;
  const zarn_string prefix = childMessagePrefix(element, "InetAddr", address);
  const bex::inet::inet_address parsed(address.value, bex::inet::inet_address::ipv4);
  if (!parsed.isValid()) error(prefix + " cannot be used (" + parsed.asString(bex::inet::inet_address::status) + ").");
  const auto& [lowest, highest] = bex::system::localPortRange();
  if (parsed.port() >= lowest && parsed.port() <= highest) warning(prefix + " specifies an ephemeral port.");
  for (int attempt = 1; attempt <= kBindAttempts; ++attempt) {
    const int failure = services().testBind(parsed);
    if (failure == 0) return;
    services().pauseAfterFailedBind();
    if (attempt == kBindAttempts) error(prefix + " cannot be used (" + bex::error::strerror(failure) + ").");
  }
}

}  // namespace zarn::zarn_config
