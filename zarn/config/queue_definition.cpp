#include "zarn/config/queue_definition.h"

#include <string>
#include <vector>

#include "toolkit/util/string_utils.h"
#include "zarn/config/config_pattern_match.h"
#include "zarn/config/config_services.h"
#include "zarn/config/topic_metadata_nodes.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

const char* const kAtMostOnce = "at-most-once";

zarn_string decimal(std::uint64_t value) { return zarn_string(std::to_string(value).c_str()); }

bool isOneOf(const zarn_string& text, const std::vector<zarn_string>& allowed) {
  for (const zarn_string& candidate : allowed) {
    if (text == candidate) return true;
  }
  return false;
}

}  // namespace

tQueueDefinition::tQueueDefinition(xmlNodePtr node) : zarn_config_node(node) {
  _readChildren();
  Name = topicNameWithAlias(values);
  _checkNameHasNoPattern();
  _readRecoveryPoint();
  _readSemanticsAndFairness();
  _readLeasingAndExpiration();
  _readDepthLimits();
  _checkRequiredAndExpressions();
  _applyTopicRules();
  checkMessageType(MessageType);
  _readRemainingDefaults();
  _checkDepthAgainstBacklog();
  _checkOwnership();
  _checkTargetDepthExclusions();
}

void tQueueDefinition::_readChildren() {
  Name = values["Name"];
  UnderlyingTopic = values["UnderlyingTopic"];
  MessageType = values["MessageType"];
  DefaultPublishTarget = values["DefaultPublishTarget"];
  Filter = values["Filter"];
  Semantics = values["Semantics"];
  FairnessModel = values["FairnessModel"];
  ExpirationModel = values["ExpirationModel"];
  RecoveryPoint = values["RecoveryPoint"];
  MaxPerSubscriptionBacklog = zarn_config_unsigned(values["MaxPerSubscriptionBacklog"]);
  Leasing = values["Leasing"];
  StatsInterval = zarn_config_unsigned(values["StatsInterval"]);
  LocalQueue._value = name == "LocalQueue";
  LocalQueue._isValid = true;
  FileBackedMetadata = zarn_config_boolean(values["FileBackedMetadata"]);
  MaxDeliveries = zarn_config_unsigned(values["MaxDeliveries"]);
  MaxCancels = zarn_config_unsigned(values["MaxCancels"]);
  Priority = values["Priority"];
  InitialOwner = values["InitialOwner"];
  BarrierExpression = values["BarrierExpression"];
  GroupLocalQueueDomain = values["GroupLocalQueueDomain"];
  _groupLocal = name == "GroupLocalQueue";
  MaxTransferRequestDelay = zarn_config_interval(values["MaxTransferRequestDelay"]);
  DeferredAckExpiration = zarn_config_interval(values["DeferredAckExpiration"]);
}

void tQueueDefinition::_checkNameHasNoPattern() const {
  if (!bex::string_utils::isRegex(Name.value)) return;
  error(_messagePrefix(Name.name, Name.line) +
        " has regular expression characters which are not allowed in a message queue topic name.");
}

void tQueueDefinition::_readRecoveryPoint() {
  if (!RecoveryPoint.set || RecoveryPoint.value.empty()) {
    values.getString("RecoveryPoint", RecoveryPoint, "epoch");
  } else if (!isOneOf(RecoveryPoint.value, {"epoch", "now", "creation"}) &&
             !services().isValidBookmark(RecoveryPoint.value)) {
    error(_messagePrefix(RecoveryPoint.name, RecoveryPoint.line) +
          " must be one of 'epoch', 'now', 'creation' or valid bookmark.\n");
  }
}

void tQueueDefinition::_readChoice(const zarn_string& key, zarn_config_string& member, const zarn_string& defaultText,
                                   const std::vector<zarn_string>& allowed, const char* errorText) {
  if (!member.set || member.value.empty()) {
    values.getString(key, member, defaultText);
  } else if (!isOneOf(member.value, allowed)) {
    error(_messagePrefix(member.name, member.line) + errorText);
  }
}

void tQueueDefinition::_readSemanticsAndFairness() {
  _readChoice("FairnessModel", FairnessModel, Semantics.value == kAtMostOnce ? "round-robin" : "proportional",
              {"fast", "round-robin", "proportional"}, " must be one of 'fast', 'round-robin' or 'proportional'.\n");
  _readChoice("Semantics", Semantics, "at-least-once", {kAtMostOnce, "at-least-once"},
              " must be 'at-least-once' or 'at-most-once'.\n");
  if (Semantics.value == kAtMostOnce && FairnessModel.value != "round-robin") {
    error(_messagePrefix(FairnessModel.name, FairnessModel.line) + " must be 'round-robin' when " + Semantics.name +
          " is 'at-most-once'.\n");
  }
}

void tQueueDefinition::_readWithMinimum(const zarn_string& key, zarn_config_unsigned& member,
                                        const zarn_string& minimum) {
  member = zarn_config_unsigned(values[key]);
  values.enforceMinimumUnsigned(key, member, minimum);
}

void tQueueDefinition::_readWithMinimum(const zarn_string& key, zarn_config_interval& member,
                                        const zarn_string& minimum) {
  member = zarn_config_interval(values[key]);
  values.enforceMinimumInterval(key, member, minimum);
}

void tQueueDefinition::_readLeasingAndExpiration() {
  _readChoice("Leasing", Leasing, "sublet", {"strict", "sublet"}, " must be 'strict' or 'sublet'.\n");
  if (values["Expiration"].set) _readWithMinimum("Expiration", Expiration, "1s");
  _readChoice("ExpirationModel", ExpirationModel, "default", {"default", "queue", "latest", "earliest"},
              " must be one of 'default', 'queue', 'latest', or 'earliest'.\n");
  const zarn_config_string leasePeriod = values["LeasePeriod"];
  if (!leasePeriod.set) return;
  LeasePeriod = zarn_config_interval(leasePeriod);
  if (Semantics.value == kAtMostOnce) {
    error(_messagePrefix(leasePeriod.name, leasePeriod.line) + " must not be set when " + Semantics.name +
          " is 'at-most-once'.\n");
  }
  values.enforceMinimumInterval("LeasePeriod", LeasePeriod, "1s");
}

void tQueueDefinition::_readDepthLimits() {
  if (values["MaxBacklog"].set) _readWithMinimum("MaxBacklog", MaxBacklog, "1");
  const zarn_config_unsigned replaced(values["MaxQueueDepth"]);
  if (replaced.valid) {
    error(name + ".MaxQueueDepth on line " + decimal(static_cast<std::uint64_t>(replaced.line)) +
          " has been replaced with TargetQueueDepth.\n");
  }
  if (values["TargetQueueDepth"].set) _readWithMinimum("TargetQueueDepth", TargetQueueDepth, "1000");
}

void tQueueDefinition::_checkRequiredAndExpressions() {
  missingElementError("Name", Name.set);
  checkTopicName(Name);
  missingElementError("MessageType", MessageType.set);
  checkFilter(Filter);
  if (!Priority.value.empty()) Priority.value += " AS /p";
  checkExpression("priority", Priority);
  checkFilter(BarrierExpression);
}

void tQueueDefinition::_applyTopicRules() {
  if (UnderlyingTopic.value.empty()) UnderlyingTopic = Name;
  missingElementError("UnderlyingTopic", UnderlyingTopic.set);
  if (bex::string_utils::isRegex(UnderlyingTopic.value)) {
    missingElementError("DefaultPublishTarget", DefaultPublishTarget.set);
    if (!DefaultPublishTarget.set) return;
    checkTopicName(DefaultPublishTarget);
    const zarn_string prefix = _messagePrefix(DefaultPublishTarget.name, DefaultPublishTarget.line);
    if (bex::string_utils::isRegex(DefaultPublishTarget.value)) {
      error(prefix +
            " has regular expression characters which are not allowed in a message queue default "
            "publish target.");
    }
    if (!_zarn_config_detail::matchesPattern(UnderlyingTopic.value, DefaultPublishTarget.value)) {
      error(prefix + " does not match the Underlying topic regex.");
    }
    return;
  }
  if (!DefaultPublishTarget.value.empty() && DefaultPublishTarget.value != UnderlyingTopic.value) {
    error(_messagePrefix(DefaultPublishTarget.name, DefaultPublishTarget.line) +
          " is set and does not match non-regex UnderlyingTopic.");
    return;
  }
  if (UnderlyingTopic.name != Name.name && UnderlyingTopic.value == Name.value) {
    error(_messagePrefix(UnderlyingTopic.name, UnderlyingTopic.line) + " is set and must not match Topic.");
    return;
  }
  if (DefaultPublishTarget.value.empty()) DefaultPublishTarget = UnderlyingTopic;
}

void tQueueDefinition::_readRemainingDefaults() {
  values.getUnsigned("MaxPerSubscriptionBacklog", MaxPerSubscriptionBacklog, "1");
  values.enforceMinimumUnsigned("MaxPerSubscriptionBacklog", MaxPerSubscriptionBacklog, "1");
  values.getUnsigned("StatsInterval", StatsInterval, "5");
  values.getInterval("MaxTransferRequestDelay", MaxTransferRequestDelay, "5s");
}

void tQueueDefinition::_checkDepthAgainstBacklog() const {
  if (!TargetQueueDepth.valid || !MaxPerSubscriptionBacklog.valid) return;
  if (TargetQueueDepth.value >= MaxPerSubscriptionBacklog.value) return;
  error(name + ".TargetQueueDepth = " + decimal(TargetQueueDepth.value) + " on line " +
        decimal(static_cast<std::uint64_t>(TargetQueueDepth.line)) + " should be greater than or equal to " + name +
        ".MaxPerSubscriptionBacklog = " + decimal(MaxPerSubscriptionBacklog.value) + " on line " +
        decimal(static_cast<std::uint64_t>(MaxPerSubscriptionBacklog.line)));
}

void tQueueDefinition::_checkOwnership() const {
  if (_groupLocal && InitialOwner.value.empty()) {
    error(name + " on " + getConfigLocation(line) +
          " is a GroupLocalQueue, which requires a value for the InitialOwner property.");
  } else if (!_groupLocal && !InitialOwner.value.empty()) {
    error(_messagePrefix("InitialOwner", InitialOwner.line) + ": only GroupLocalQueue may specify an InitialOwner.");
  }
}

void tQueueDefinition::_checkTargetDepthExclusions() const {
  if (!TargetQueueDepth.valid) return;
  for (const auto& [key, value] : {std::pair<const char*, const zarn_config_string&>{"Priority", Priority},
                                   {"BarrierExpression", BarrierExpression}}) {
    if (value.set && !value.value.empty()) {
      error(_messagePrefix(key, value.line) + " is not allowed when using TargetQueueDepth.");
    }
  }
}

}  // namespace zarn::zarn_config
