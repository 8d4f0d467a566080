#pragma once

#include "toolkit/util/zarn_string.h"

// The internal configuration SOW topic, to which run-time topic, view and queue definitions are published.
namespace zarn::control {

// "/ZARN/Config/SOW"; no configured topic may take this name.
const zarn_string& topicName();
// The message type of that topic: json.
const zarn_string& messageType();

}  // namespace zarn::control
