#include "sdk/include/zarn_api.h"

extern "C" int zarn_validate_filter(const char*, unsigned int) {
  // STAND-IN: the module interface compiles the text as a content filter and answers -11 ("Invalid
  // syntax.") when it does not compile; until the expression language exists every filter is accepted.
  return 0;
}

extern "C" int zarn_validate_filter_deterministic(const char* text, unsigned int length) {
  // STAND-IN: the module interface also answers -51 for a filter that calls a non-deterministic function.
  return zarn_validate_filter(text, length);
}
