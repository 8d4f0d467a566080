#include "zarn/config/topic_definition.h"

#include <string>

#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_reasons.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/config_services.h"
#include "zarn/config/sow_sizing_children.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

constexpr std::size_t kMaximumPatternBytes = 3824;
const zarn_string kUnknown("unknown");

template <class T>
std::vector<T> elementsAt(xmlNodePtr context, const char* xpath) {
  return zarn_config_node_vector<T>(context, xpath);
}

zarn_string decimal(std::uint64_t value) { return zarn_string(std::to_string(value).c_str()); }

}  // namespace

tTopicDefinition::tTopicDefinition(xmlNodePtr node) : zarn_config_node(node, {"Key", "Index", "HashIndex"}) {
  _readChildren();
  Name = topicNameWithAlias(values);
  _reportPatternExclusions();
  _readDurability();
  _checkRecoveryAndRekeyPolicies();
  _checkHashIndexesAgainstKey();
  _readExpiration();
  _checkFileName();
  missingElementError("Name", Name.set);
  checkTopicName(Name);
  _recordLegacySizing();
  checkXPaths(Key);
  checkXPaths(Index);
  missingElementError("MessageType", MessageType.set);
  checkMessageType(MessageType);
  values.getString("KeyDomain", KeyDomain, Name.value);
  readIncrementSize(values, IncrementSize);
  checkUnique("Key", Key);
  checkUnique("Index", Index);
  values.getBoolean("IndexCoalesce", IndexCoalesce, "disabled");
  values.getBoolean("DataCoalesce", DataCoalesce, "enabled");
  values.getBoolean("StartupSanity", StartupSanity, "disabled");
  values.getBoolean("HugePages", HugePages, "disabled");
  if (Pattern.value.size() > kMaximumPatternBytes) {
    error(_messagePrefix(Name.name, Name.line) +
          " specifies a 'Pattern' that exceeds the max allowable byte count of " + decimal(kMaximumPatternBytes) +
          " bytes");
  }
  checkTopicName(Pattern);
  values.getUnsigned("InitialSlabCount", InitialSlabCount, "1");
  values.enforceMinimumUnsigned("InitialSlabCount", InitialSlabCount, "1");
  values.enforceMaximumUnsigned("InitialSlabCount", InitialSlabCount, "1024");
  _readExpectedKeyCountHint();
  readSlabSize(values, SlabSize, RecordSize, InitialSize, "5242880");
  _registerKeyGenerator();
  _checkGeneratedKeysSupported();
  _checkProjections();
}

void tTopicDefinition::_readChildren() {
  FileName = values["FileName"];
  Name = values["Name"];
  MessageType = values["MessageType"];
  Pattern = values["Pattern"];
  KeyDomain = values["KeyDomain"];
  readSizingChildren(values, RecordSize, InitialSize, IncrementSize, SlabSize, SlabsPerMapping);
  InitialSlabCount = zarn_config_unsigned(values["InitialSlabCount"]);
  ExpectedKeyCountHint = zarn_config_unsigned(values["ExpectedKeyCountHint"]);
  Durability = values["Durability"];
  RecoveryPoint = values["RecoveryPoint"];
  RekeyPolicy = values["RekeyPolicy"];
  IndexCoalesce = zarn_config_boolean(values["IndexCoalesce"]);
  DataCoalesce = zarn_config_boolean(values["DataCoalesce"]);
  StartupSanity = zarn_config_boolean(values["StartupSanity"]);
  HugePages = zarn_config_boolean(values["HugePages"]);

  Key = elementsAt<zarn_config_string>(xmlNode, "./Key");
  HashIndex = elementsAt<tTopicHashIndex>(xmlNode, "./HashIndex");
  KeyGenerator = zarn_config_node(selectNode(xmlNode, "./KeyGenerator"));
  Index = elementsAt<zarn_config_string>(xmlNode, "./Index");
  History = tTopicDefinitionHistory(selectNode(xmlNode, "./History"));
  Preprocessing = elementsAt<zarn_config_string>(xmlNode, "./Preprocessing/Field");
  Enrichment = elementsAt<zarn_config_string>(xmlNode, "./Enrichment/Field");
  for (const char* consulted :
       {"Key", "HashIndex", "KeyGenerator", "Index", "History", "Preprocessing", "Enrichment"}) {
    values[consulted];
  }
}

void tTopicDefinition::_reportPatternExclusions() {
  if (!Pattern.set) return;
  const zarn_config_string generator = values["KeyGenerator"];
  if (generator.set) {
    error(_messagePrefix("KeyGenerator", generator.line) + " is not supported for a Topic with a Pattern specified.");
  }
  const zarn_config_string history = values["History"];
  if (history.set) {
    // Built for its own reports only; a pattern topic keeps no history.
    const tTopicDefinitionHistory discarded(selectNode(xmlNode, "./History"));
    error(_messagePrefix("History", history.line) + " is not supported for a Topic with a Pattern specified.");
  }
}

void tTopicDefinition::_readDurability() {
  if (Durability.set) {
    values.add("Duration", Durability);
    return;
  }
  Durability = values["Duration"];
  values.add("Durability", Durability);
}

void tTopicDefinition::_checkRecoveryAndRekeyPolicies() {
  if (!RecoveryPoint.set || RecoveryPoint.value.empty()) {
    values.getString("RecoveryPoint", RecoveryPoint, "epoch");
  } else if (RecoveryPoint.value != "epoch" && RecoveryPoint.value != "now") {
    error(_messagePrefix(RecoveryPoint.name, RecoveryPoint.line) + " must be one of 'epoch' or 'now'.\n");
  }
  if (RekeyPolicy.set && !RekeyPolicy.value.empty() && RekeyPolicy.value != "safe" && RekeyPolicy.value != "always") {
    error(_messagePrefix(RekeyPolicy.name, RekeyPolicy.line) + " must be one of 'safe' or 'always'.\n");
  }
  values.getString("RekeyPolicy", RekeyPolicy, "safe");
}

void tTopicDefinition::_checkHashIndexesAgainstKey() const {
  if (Key.empty()) return;
  for (const tTopicHashIndex& index : HashIndex) {
    if (index.Key.size() != Key.size()) continue;
    config_name_set indexKeys;
    for (const zarn_config_string& key : index.Key) indexKeys.insert(key.value);
    std::size_t matching = 0;
    while (matching < Key.size() && indexKeys.count(Key[matching].value) != 0) ++matching;
    if (matching == indexKeys.size()) {
      error(_messagePrefix("HashIndex", index.Key.front().line) +
            " can not be the same as the Topic 'Key' definition.");
    }
  }
}

void tTopicDefinition::_readExpiration() {
  const zarn_config_string expiration = values["Expiration"];
  if (!expiration.set) return;
  if (History.present && expiration.value != "disabled") {
    error(_messagePrefix("History", static_cast<std::int32_t>(History.line)) +
          " can not be used when an Expiration is defined.");
  }
  if (expiration.value == "disabled") return;
  if (expiration.value == "enabled") {
    Expiration = zarn_config_interval("213503d", expiration.name, expiration.line);
    return;
  }
  Expiration = zarn_config_interval(expiration);
  values.enforceMinimumInterval("Expiration", Expiration, "1s");
}

void tTopicDefinition::_checkFileName() {
  values.getString("Durability", Durability, "persistent");
  if (Durability.value == "transient" && FileName.value.empty()) return;
  missingElementError("FileName", FileName.set);
  createParentPath(FileName);
  checkPathPermissions(FileName);
}

void tTopicDefinition::_recordLegacySizing() const {
  _zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl();
  if (!g_isGlobalInit || config == nullptr) return;
  const auto sizing = legacySizing(Name.value, RecordSize, InitialSize, IncrementSize);
  if (sizing) config->recordLegacyTopicSizing(*sizing);
}

void tTopicDefinition::_readExpectedKeyCountHint() {
  if (!ExpectedKeyCountHint.valid) {
    values.getUnsigned("ExpectedKeyCountHint", ExpectedKeyCountHint, "0");
    return;
  }
  values.enforceMinimumUnsigned("ExpectedKeyCountHint", ExpectedKeyCountHint, "0");
  values.enforceMaximumUnsigned("ExpectedKeyCountHint", ExpectedKeyCountHint, "1073741824");
  if (services().requiredHashMapMemoryByteCount(ExpectedKeyCountHint.value) < services().memoryFreeAtInit()) return;
  warning(name + " has a value for ExpectedKeyCountHint of " + decimal(ExpectedKeyCountHint.value) + " on " +
          getConfigLocation(static_cast<std::uint64_t>(ExpectedKeyCountHint.line)) +
          " that would consume all available memory, ignoring.\n");
  ExpectedKeyCountHint = zarn_config_unsigned("0", kUnknown, 0);
}

void tTopicDefinition::_registerKeyGenerator() const {
  if (!KeyGenerator.present) return;
  // The copied member no longer holds its XML node, so the options are found from the topic.
  const zarn_config_node options(selectNode(xmlNode, "./KeyGenerator/Options"));
  std::vector<zarn_string> reasons;
  services().registerKeyGenerator(KeyGenerator.values["Module"].value, options.values, MessageType.value, Name.value,
                                  reasons);
  reportReasons("Problems loading key generator:\n", reasons);
}

void tTopicDefinition::_checkGeneratedKeysSupported() const {
  if (Key.empty() && HashIndex.empty()) return;
  if (MessageType.value != "binary" && MessageType.value != "ascii") return;
  error(name + " on " + getConfigLocation(static_cast<std::uint64_t>(Name.line)) + " is a " + MessageType.value +
        " message type and does not support ZARN generated keys or indexes\n");
}

void tTopicDefinition::_checkProjections() const {
  for (const zarn_config_string& field : Preprocessing) {
    checkExpression("Preprocessing", field);
    checkNoOfPrevious("Preprocessing/Field", field);
  }
  for (const zarn_config_string& field : Enrichment) {
    checkExpression("Enrichment", field);
    if (!isValidationEnabled() || !field.set) continue;
    for (const zarn_string& written : services().projectionOutputFields(field.value)) {
      for (const zarn_config_string& key : Key) {
        if (written == key.value) {
          error(_messagePrefix("Enrichment", field.line) + " may not enrich SOW Key field '" + key.value + "'.");
        }
      }
    }
  }
}

}  // namespace zarn::zarn_config
