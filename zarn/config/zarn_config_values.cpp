#include "zarn/config/zarn_config_values.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "toolkit/util/string_utils.h"
#include "toolkit/util/unit_parsers.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

constexpr const char* kIntervalError =
    "] needs to specify time units.\n"
    "Available time units:\n"
    "\tns = nanoseconds\n"
    "\tus = microseconds\n"
    "\tms = milliseconds\n"
    "\ts  = seconds\n"
    "\tm  = minutes\n"
    "\th  = hours\n"
    "\td  = days\n"
    "\tw  = weeks\n";
constexpr const char* kBytesError = "] is an invalid value specifying bytes.";
constexpr const char* kPercentError =
    "] needs to specify a valid percent value.\n"
    "Valid percent values recognized (case-insensitive):\n"
    "\t        1 = 1 percent\n"
    "\t       1% = 1 percent\n"
    "\t      .01 = 1 percent\n"
    "\t     0.01 = 1 percent\n"
    "\t1 percent = 1 percent\n";
constexpr const char* kUnsignedError = "] is an invalid unsigned numeric value.";
constexpr const char* kOctalError = "] is an invalid octal numeric value.";
constexpr const char* kBooleanError =
    "] needs to specify a valid boolean value.\n"
    "Valid boolean values recognized (case-insensitive):\n"
    "\tTrue  = true, yes, enabled\n"
    "\tFalse = false, no, disabled\n";

void reportUnreadable(const zarn_string& name, std::int32_t line, const char* errorText) {
  char digits[24];
  const std::size_t length = bex::string_utils::convertInt(digits, static_cast<std::uint64_t>(line));
  error(name + " [line " + zarn_string(digits, length) + errorText);
}

bool readUnsigned(const zarn_string& text, std::uint64_t& value) {
  unsigned long read = 0;
  if (bex::convert::toInt<0>(text.data(), text.size(), read) == bex::convert::to_int_failed) return false;
  value = read;
  return true;
}

bool readOctal(const zarn_string& text, std::uint64_t& value) {
  errno = 0;
  const long read = std::strtol(text.c_str(), nullptr, 8);
  if (errno == ERANGE || read == LONG_MAX || read == LONG_MIN) return false;
  value = static_cast<std::uint64_t>(read);
  return true;
}

}  // namespace

template <typename Value>
zarn_config_number<Value>::zarn_config_number(const zarn_string& text, const zarn_string& name, std::int32_t line,
                                              reader read, const char* errorText)
    : name(name), line(line) {
  if (text.empty()) return;
  if (read(text, value)) {
    valid = true;
    return;
  }
  value = Value{};
  state = state_unreadable;
  reportUnreadable(name, line, errorText);
}

template class zarn_config_number<std::uint64_t>;
template class zarn_config_number<double>;

zarn_config_interval::zarn_config_interval(const zarn_config_string& text)
    : zarn_config_interval(text.value, text.name, text.line) {}
zarn_config_interval::zarn_config_interval(const zarn_string& text, const zarn_string& name, std::int32_t line)
    : zarn_config_number(text, name, line, bex::string_utils::getNumericTimeConstant, kIntervalError) {}
void zarn_config_interval::badUnitsError() const { reportUnreadable(name, line, kIntervalError); }

zarn_config_bytes::zarn_config_bytes(const zarn_config_string& text)
    : zarn_config_bytes(text.value, text.name, text.line) {}
zarn_config_bytes::zarn_config_bytes(const zarn_string& text, const zarn_string& name, std::int32_t line)
    : zarn_config_number(text, name, line, bex::string_utils::getNumericByteConstant, kBytesError) {}

zarn_config_percent::zarn_config_percent(const zarn_config_string& text)
    : zarn_config_percent(text.value, text.name, text.line) {}
zarn_config_percent::zarn_config_percent(const zarn_string& text, const zarn_string& name, std::int32_t line)
    : zarn_config_number(text, name, line, bex::string_utils::getNumericPercentConstant, kPercentError) {}
void zarn_config_percent::badValueError() const { reportUnreadable(name, line, kPercentError); }

zarn_config_unsigned::zarn_config_unsigned(const zarn_config_string& text)
    : zarn_config_unsigned(text.value, text.name, text.line) {}
zarn_config_unsigned::zarn_config_unsigned(const zarn_string& text, const zarn_string& name, std::int32_t line)
    : zarn_config_number(text, name, line, readUnsigned, kUnsignedError) {}

zarn_config_octal::zarn_config_octal(const zarn_config_string& text)
    : zarn_config_number(text.value, text.name, text.line, readOctal, kOctalError) {}

zarn_config_boolean::zarn_config_boolean(const zarn_config_string& text) : name(text.name), line(text.line) {
  assign(text.value);
  if (_errorState != error_none) badValueError();
}
void zarn_config_boolean::badValueError() const { reportUnreadable(name, line, kBooleanError); }

}  // namespace zarn::zarn_config
