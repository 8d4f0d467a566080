#include <algorithm>
#include <set>

#include "toolkit/util/directory.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/unit_parsers.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_spool_files.h"
#include "zarn/config/journal_write_test.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"

namespace zarn::_zarn_config_detail {

using namespace zarn_config;

namespace {

constexpr const char* kReplicationType = "zarn-replication";
constexpr const char* kSecureReplicationType = "zarn-replication-secure";
constexpr const char* kArchiveModule = "zarn-action-do-archive-journal";

constexpr const char* kWebsocket = "websocket";

// The protocols a transport may name: the process's own, or this configuration's before the process has any.
const std::vector<tProtocol>& knownProtocols(const zarn_config_data& data) {
  const _zarn_config_manager_impl* record = manager();
  return record != nullptr ? record->data.protocols : data.protocols;
}

bool isWebsocketProtocol(const zarn_string& protocol, const std::vector<tProtocol>& protocols) {
  if (protocol == kWebsocket) return true;
  const auto named = std::find_if(protocols.begin(), protocols.end(),
                                  [&](const tProtocol& entry) { return entry.Name.value == protocol; });
  return named != protocols.end() && named->Module.value == kWebsocket;
}

bool isReplicationTransport(const tTransport& transport) {
  return transport.Type.value == kReplicationType || transport.Type.value == kSecureReplicationType;
}

// Like every registration, only for the process's own configuration: a peer's text must not choose who may
// replicate to this server.
void registerReplicationEntitlement(const tEntitlement& entitlement) {
  if (!g_isGlobalInit) return;
  entitlement.registerEntitlement(kReplicationType);
  entitlement.registerEntitlement(kSecureReplicationType);
}

}  // namespace

void _zarn_config_impl::_checkTransports(const zarn_config_node& root) {
  const zarn_config_data& data = *_data;
  std::set<zarn_string> checkedPaths;
  bool replicationSeen = false;
  std::uint64_t replicationLine = 0;
  for (const tTransport& transport : data.transports) {
    if (isReplicationTransport(transport)) {
      _needsProprietaryText = true;
      if (!replicationSeen) {
        replicationSeen = true;
        replicationLine = transport.line;
        registerReplicationEntitlement(transport.entitlement);
        continue;
      }
      error("The config has two 'zarn-replication' transports defined, one on " + getConfigLocation(replicationLine) +
            " and another on " + getConfigLocation(transport.line) + ".");
    }
    const bool ownPath = !transport.MessageDiskPath.value.empty();
    const zarn_config_string& path = ownPath ? transport.MessageDiskPath : data.MessageDiskPath;
    if (!checkedPaths.insert(path.value).second) continue;
    removeInstanceSpoolFiles(path.value);
    const std::uint64_t limit =
        transport.MessageDiskLimit.value != 0 ? transport.MessageDiskLimit.value : data.MessageDiskLimit.value;
    checkPathCapacity(ownPath ? static_cast<const zarn_config_node&>(transport) : root, "MessageDiskPath", path, limit);
  }
  if (!replicationSeen) registerReplicationEntitlement(data.Entitlement);
}

void _zarn_config_impl::_completeAdminSQLTransport() {
  tAdmin& admin = _data->Admin;
  if (admin.SQLTransport.value.empty()) return;
  const std::vector<tProtocol>& protocols = knownProtocols(*_data);
  for (const tTransport& transport : _data->transports) {
    if (transport.Name.value != admin.SQLTransport.value || transport.Type.value != "tcp" ||
        !isWebsocketProtocol(transport.Protocol.value, protocols)) {
      continue;
    }
    if (!transport.MessageType.value.empty()) {
      error("The Admin.SQLTransport should not define a MessageType.");
      continue;
    }
    const char* scheme = transport.values["Certificate"].value.empty() ? "ws://" : "wss://";
    admin.SQLTransportScheme = zarn_config_string(scheme, "SQLTransportScheme", 0);
    if (admin.SQLTransportInetAddr.value.empty()) admin.SQLTransportInetAddr = transport.values["InetAddr"];
    return;
  }
  error("Could not find Admin.SQLTransport match for '" + admin.SQLTransport.value + "'.");
}

void _zarn_config_impl::checkPathCapacity(const zarn_config_node& element, const zarn_string& name,
                                          const zarn_config_string& path, std::uint64_t limit) {
  if (!isValidationEnabled()) return;
  const zarn_string absolute = bex::_directory_detail::absolute(path.value.c_str(), path.value.size());
  zarn_config_string created = path;
  element.createPath(created);
  const std::uint64_t available = bex::system::storage::availableByteCount(absolute);
  if (available >= limit) return;
  warning(name + " '" + absolute + "' has " + bex::string_utils::sizeAsString(available) +
          " available, which is less than MessageDiskLimit of " + bex::string_utils::sizeAsString(limit));
}

void _zarn_config_impl::_checkArchiveDirectory() {
  const zarn_config_string& directory = _data->TransactionLog.JournalArchiveDirectory;
  if (!g_isGlobalInit || !directory.set) return;
  for (const tAction& action : _data->actions) {
    const auto archive = std::find_if(action.steps.begin(), action.steps.end(),
                                      [](const tActionDo& step) { return step.Module.value == kArchiveModule; });
    if (archive == action.steps.end() || archiveDirectoryWritable(directory.value)) continue;
    error("Do.Module '" + archive->Module.value + "' on " + getConfigLocation(action.line) +
          " not allowed with read-only transaction log journal archive directory: .\n");
  }
}

}  // namespace zarn::_zarn_config_detail
