#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/util/unit_parsers.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/config_services.h"
#include "zarn/config/config_spool_files.h"
#include "zarn/config/config_uniqueness_checks.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::_zarn_config_detail {

using namespace zarn_config;

namespace {

constexpr std::uint64_t kProcessNameBytes = 15;
constexpr std::uint64_t kMinimumDiskLimit = 1073741824;
constexpr const char* kLargestWholeDays = "213503d";
constexpr const char* kSpoolDirectory = "/var/tmp";

// The names under the root that are read as a whole or by another name, so that the unrecognised-child report
// leaves them alone. "MessageDiskpath" and "ClientMessageagelimit" are accepted in this spelling too.
constexpr const char* kRecognisedNames[] = {"Externals",
                                            "ConfigValidation",
                                            "RegexTopicSupport",
                                            "CustomThreadNames",
                                            "StringLiteralRawDefault",
                                            "Name",
                                            "ProcessName",
                                            "Group",
                                            "Environment",
                                            "Description",
                                            "MessageMemoryLimit",
                                            "MessageDiskLimit",
                                            "MessageDiskpath",
                                            "ClientMessageagelimit",
                                            "ClientMaxCapacity",
                                            "Modules",
                                            "UserDefinedFunctions",
                                            "EngineHeartbeatInterval",
                                            "StuckInstanceShutdownTimeout",
                                            "SOWStatsInterval",
                                            "RequiredMinimumVersion",
                                            "SuggestedMinimumVersion",
                                            "MiniDumpDirectory",
                                            "MiniDumpFileMask",
                                            "Authentication",
                                            "Entitlement",
                                            "Authenticator",
                                            "Admin",
                                            "MessageTypes",
                                            "Protocols",
                                            "TransactionLog",
                                            "Transports",
                                            "DataSources",
                                            "TopicMetaData",
                                            "SOW",
                                            "Replication",
                                            "Logging",
                                            "Actions",
                                            "Tuning",
                                            "Bootstrap"};

zarn_string decimal(std::uint64_t number) { return zarn_string(std::to_string(number).c_str()); }

// The setting "/ZARNConfig/<name>" converted to its type; the type reports a text that does not convert.
template <class Typed>
Typed readSetting(xmlDocPtr document, const char* name) {
  const std::string path = std::string("/ZARNConfig/") + name;
  return Typed(zarn_config_string(selectNode(document, path.c_str())));
}

template <class Element>
std::vector<Element> readList(xmlDocPtr document, const char* xpath) {
  return zarn_config_node_vector<Element>(document, xpath);
}

std::vector<tMessageType> builtInMessageTypes() {
  std::vector<tMessageType> types;
  for (const char* name : {"fix", "nvfix", "bflat", "msgpack", "xml", "json", "bson", "binary", "ascii"}) {
    types.emplace_back(name, name);
  }
  return types;
}

std::vector<tProtocol> builtInProtocols() {
  return {{"internal", "internal"},
          {"embedded", "embedded"},
          {"fix", "fix"},
          {"nvfix", "nvfix"},
          {"soap", "soap"},
          {"xml", "xml"},
          {"json", "zarn"},
          {"websocket", "websocket"},
          {"fix-session", "fix-session"},
          {"zarn-replication", "zarn-replication"},
          {"zarn", "zarn"}};
}

// ZARN_VALGRIND turns validation off without reading ConfigValidation at all.
bool readValidationSwitch(xmlDocPtr document, zarn_config_node& root, zarn_config_data& data) {
  if (std::getenv("ZARN_VALGRIND") != nullptr) return false;
  data.ConfigValidation = readSetting<zarn_config_boolean>(document, "ConfigValidation");
  root.values.getBoolean("ConfigValidation", data.ConfigValidation, "true");
  return data.ConfigValidation._value;
}

void readFlags(xmlDocPtr document, zarn_config_node& root, zarn_config_data& data) {
  data.RegexTopicSupport = readSetting<zarn_config_boolean>(document, "RegexTopicSupport");
  root.values.getBoolean("RegexTopicSupport", data.RegexTopicSupport, "true");
  data.CustomThreadNames = readSetting<zarn_config_boolean>(document, "CustomThreadNames");
  root.values.getBoolean("CustomThreadNames", data.CustomThreadNames, "true");
  data.StringLiteralRawDefault = readSetting<zarn_config_boolean>(document, "StringLiteralRawDefault");
  root.values.getBoolean("StringLiteralRawDefault", data.StringLiteralRawDefault, "false");
}

// Tools that show thread and process names cut them at 15 bytes.
void warnLongProcessName(const zarn_config_node& root, const zarn_config_string& processName) {
  if (!isValidationEnabled() || !root.values.contains("ProcessName")) return;
  if (root.values["ProcessName"].value.size() <= kProcessNameBytes) return;
  warning(root.name + "." + processName.name + " on " +
          getConfigLocation(static_cast<std::uint64_t>(processName.line)) + " is longer than " +
          decimal(kProcessNameBytes) + " bytes and may appear truncated in some tools.");
}

void readIdentity(xmlDocPtr document, zarn_config_node& root, zarn_config_data& data) {
  data.Name = readSetting<zarn_config_string>(document, "Name");
  data.ProcessName = readSetting<zarn_config_string>(document, "ProcessName");
  warnLongProcessName(root, data.ProcessName);
  data.Group = readSetting<zarn_config_string>(document, "Group");
  data.Environment = readSetting<zarn_config_string>(document, "Environment");
  data.Description = readSetting<zarn_config_string>(document, "Description");
  root.values.getString("Group", data.Group, data.Name.value);
}

// The memory limit defaults to a tenth of the host's memory and may not pass about the whole of it; the disk
// limit is at least 1 GiB.
void readMemoryLimits(zarn_config_node& root, zarn_config_data& data) {
  const std::uint64_t tenth = services().memoryTotalAtInit() * 10 / 100;
  root.values.getBytes("MessageMemoryLimit", data.MessageMemoryLimit, decimal(tenth));
  root.values.enforceGlobalMaximumBytes("MessageMemoryLimit", data.MessageMemoryLimit,
                                        bex::string_utils::sizeAsString(tenth * 10));
  const std::uint64_t memoryLimit = data.MessageMemoryLimit.value;
  root.values.getBytes("MessageDiskLimit", data.MessageDiskLimit,
                       decimal(memoryLimit > kMinimumDiskLimit ? memoryLimit : kMinimumDiskLimit));
}

void readResourceLimits(xmlDocPtr document, zarn_config_node& root, zarn_config_data& data) {
  data.MessageMemoryLimit = readSetting<zarn_config_bytes>(document, "MessageMemoryLimit");
  data.MessageDiskLimit = readSetting<zarn_config_bytes>(document, "MessageDiskLimit");
  data.MessageDiskPath = readSetting<zarn_config_string>(document, "MessageDiskPath");
  data.ClientMessageAgeLimit = readSetting<zarn_config_interval>(document, "ClientMessageAgeLimit");
  data.ClientMaxCapacity = readSetting<zarn_config_percent>(document, "ClientMaxCapacity");
  root.values.getString("MessageDiskPath", data.MessageDiskPath, kSpoolDirectory);
  readMemoryLimits(root, data);
  root.values.getInterval("ClientMessageAgeLimit", data.ClientMessageAgeLimit, kLargestWholeDays);
  root.values.enforceGlobalMinimumInterval("ClientMessageAgeLimit", data.ClientMessageAgeLimit, "100ms");
  root.values.getPercent("ClientMaxCapacity", data.ClientMaxCapacity, "50%");
  root.values.enforceGlobalMinimumPercent("ClientMaxCapacity", data.ClientMaxCapacity, ".01%");
  root.values.enforceGlobalMaximumPercent("ClientMaxCapacity", data.ClientMaxCapacity, "100%");
}

// Defaults and limits of these come with the cross-element checks.
void readLateSettings(xmlDocPtr document, zarn_config_data& data) {
  data.EngineHeartbeatInterval = readSetting<zarn_config_interval>(document, "EngineHeartbeatInterval");
  data.StuckInstanceShutdownTimeout = readSetting<zarn_config_interval>(document, "StuckInstanceShutdownTimeout");
  data.SOWStatsInterval = readSetting<zarn_config_interval>(document, "SOWStatsInterval");
  data.RequiredMinimumVersion = readSetting<zarn_config_string>(document, "RequiredMinimumVersion");
  data.SuggestedMinimumVersion = readSetting<zarn_config_string>(document, "SuggestedMinimumVersion");
  data.MiniDumpDirectory = readSetting<zarn_config_string>(document, "MiniDumpDirectory");
  data.MiniDumpFileMask = readSetting<zarn_config_octal>(document, "MiniDumpFileMask");
}

// The top-level security elements take their default modules and become the fallback of the others.
void readSecurity(xmlDocPtr document, zarn_config_data& data) {
  data.Authentication = tAuthentication("", selectNode(document, "/ZARNConfig/Authentication"));
  data.Entitlement = tEntitlement("", selectNode(document, "/ZARNConfig/Entitlement"));
  data.Authenticator = tAuthenticator("", selectNode(document, "/ZARNConfig/Authenticator"));
}

// A configured type replaces the entry of the same name where it stands; the others follow the built-ins.
void readMessageTypes(xmlDocPtr document, zarn_config_data& data) {
  std::vector<tMessageType> types = builtInMessageTypes();
  for (tMessageType& configured : readList<tMessageType>(document, "/ZARNConfig/MessageTypes/MessageType")) {
    auto same = std::find_if(types.begin(), types.end(),
                             [&](const tMessageType& type) { return type.Name.value == configured.Name.value; });
    if (same == types.end()) {
      types.push_back(configured);
    } else {
      *same = configured;
    }
  }
  data.messageTypes = std::move(types);
  data.initValidMessageTypeSet();
  checkUniqueValues(elementList(data.messageTypes), "Name");
  services().addMessageTypes();
}

void readTopLevelSettings(xmlDocPtr document, zarn_config_node& root, zarn_config_data& data) {
  readFlags(document, root, data);
  readIdentity(document, root, data);
  readResourceLimits(document, root, data);
}

void markRecognisedNames(const zarn_config_node& root) {
  for (const char* name : kRecognisedNames) root.values[name];
}

}  // namespace

void _zarn_config_impl::_extract() {
  if (zarn_config::isDumpConfigOnly()) return;
  zarn_config_data& data = *_data;
  zarn_config_node root(zarn_config::selectNode(_document, "/ZARNConfig"));
  data.maxExpiration = zarn_config_interval(zarn_config_string(kLargestWholeDays, "unknown", 0));
  data.Externals = tExternals(selectNode(_document, "/ZARNConfig/Externals"));
  _validationEnabled = readValidationSwitch(_document, root, data);
  readTopLevelSettings(_document, root, data);
  data.modules = readList<tModule>(_document, "/ZARNConfig/Modules/Module");
  checkUniqueValues(elementList(data.modules), "Name");
  data.functions = readList<tFunction>(_document, "/ZARNConfig/UserDefinedFunctions/Function");
  readLateSettings(_document, data);
  readSecurity(_document, data);
  data.Admin = tAdmin(selectNode(_document, "/ZARNConfig/Admin"));
  data.FIX = tFIX(selectNode(_document, "/ZARNConfig/FIX"));
  readMessageTypes(_document, data);
  data.protocols = zarn_config_node_vector<tProtocol>(_document, "/ZARNConfig/Protocols/Protocol", builtInProtocols());
  checkUniqueValues(elementList(data.protocols), "Name");
  data.TransactionLog = tTransactionLog(selectNode(_document, "/ZARNConfig/TransactionLog"));
  data.transports = readList<tTransport>(_document, "/ZARNConfig/Transports/Transport");
  data.Bootstrap = tBootstrap(data.transports, selectNode(_document, "/ZARNConfig/Bootstrap"));
  removeInstanceSpoolFiles(kSpoolDirectory);
  _checkTransports(root);
  _completeAdminSQLTransport();
  data.dataSources = readList<tDataSource>(_document, "/ZARNConfig/DataSources/DataSource");
  data.topicDefinitions = readList<tTopicDefinition>(
      _document,
      "/ZARNConfig/TopicMetaData/TopicDefinition|/ZARNConfig/SOW/TopicDefinition|/ZARNConfig/SOW/Topic|"
      "/ZARNConfig/TopicMetaData/Topic");
  data.viewDefinitions = readList<tViewDefinition>(
      _document,
      "/ZARNConfig/TopicMetaData/ViewDefinition|/ZARNConfig/SOW/ViewDefinition|/ZARNConfig/SOW/View|"
      "/ZARNConfig/TopicMetaData/View");
  data.conflatedTopics =
      readList<tConflatedTopic>(_document,
                                "/ZARNConfig/TopicMetaData/ReplicaDefinition|/ZARNConfig/TopicMetaData/ConflatedTopic|"
                                "/ZARNConfig/SOW/ReplicaDefinition|/ZARNConfig/SOW/ConflatedTopic");
  data.unionTopics = readList<tUnionTopic>(_document, "/ZARNConfig/TopicMetaData/Union|/ZARNConfig/SOW/Union");
  data.queueDefinitions = readList<tQueueDefinition>(
      _document,
      "/ZARNConfig/TopicMetaData/QueueDefinition|/ZARNConfig/SOW/QueueDefinition|/ZARNConfig/TopicMetaData/Queue|"
      "/ZARNConfig/SOW/Queue|/ZARNConfig/TopicMetaData/LocalQueue|/ZARNConfig/SOW/LocalQueue|"
      "/ZARNConfig/TopicMetaData/GroupLocalQueue|/ZARNConfig/SOW/GroupLocalQueue");
  data.replicationDestinations = readList<tReplicationDestination>(_document, "/ZARNConfig/Replication/Destination");
  // A configuration that replicates sends its text to its peers.
  _needsProprietaryText = _needsProprietaryText || !data.replicationDestinations.empty();
  data.loggingTargets = readList<tLoggingTarget>(_document, "/ZARNConfig/Logging/Target");
  data.actions = readList<tAction>(_document, "/ZARNConfig/Actions/Action");
  _checkArchiveDirectory();
  data.Tuning = tTuning(selectNode(_document, "/ZARNConfig/Tuning"));
  _proprietaryNode = selectNode(_document, "/ZARNConfig/ZARNProprietary");
  data.ZARNProprietary = tZARNProprietary(_proprietaryNode);
  markRecognisedNames(root);
  // Cross-element validation of the sections read above.
  zarn_config_node::reportUnrecognizedChildren();
}

}  // namespace zarn::_zarn_config_detail
