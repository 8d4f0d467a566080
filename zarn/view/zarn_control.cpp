#include "zarn/view/zarn_control.h"

namespace zarn::control {

const zarn_string& topicName() {
  static const zarn_string name("/ZARN/Config/SOW");
  return name;
}

const zarn_string& messageType() {
  static const zarn_string type("json");
  return type;
}

}  // namespace zarn::control
