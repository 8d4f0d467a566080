#pragma once

#include <cstdint>

#include "toolkit/util/convert.h"
#include "zarn/config/zarn_config_string.h"

// The typed settings: a value read from a setting's text, keeping the element name and line for messages.
// A text that cannot be read is reported once through zarn_config::error and leaves the value invalid
// (state 1); an empty text is no error and leaves it invalid with state 0, for the reader to default.
namespace zarn::zarn_config {

// What a typed value read: nothing (state 0), a value (valid), or an unreadable text (state 1).
template <typename Value>
class zarn_config_number {
 public:
  static constexpr std::int32_t state_none = 0;
  static constexpr std::int32_t state_unreadable = 1;

  Value value{};
  bool valid = false;
  std::int32_t state = state_none;
  zarn_string name;
  std::int32_t line = 0;

 protected:
  using reader = bool (*)(const zarn_string& text, Value& value);

  zarn_config_number() = default;
  // Reads `text` with `read`; on failure reports name, " [line ", line and `errorText`.
  zarn_config_number(const zarn_string& text, const zarn_string& name, std::int32_t line, reader read,
                     const char* errorText);
};

// A duration in nanoseconds: a number and a unit (ns, us, ms, s, m, h, d, w; "m" alone is minutes).
class zarn_config_interval : public zarn_config_number<std::uint64_t> {
 public:
  zarn_config_interval() = default;
  explicit zarn_config_interval(const zarn_config_string& text);
  zarn_config_interval(const zarn_string& text, const zarn_string& name, std::int32_t line);
  void badUnitsError() const;
};

// A byte count: a number with an optional unit (k, m, g, t, binary).
class zarn_config_bytes : public zarn_config_number<std::uint64_t> {
 public:
  zarn_config_bytes() = default;
  explicit zarn_config_bytes(const zarn_config_string& text);
  zarn_config_bytes(const zarn_string& text, const zarn_string& name, std::int32_t line);
};

// A fraction: "50%", "50 percent", "50" and ".5" are all 0.5.
class zarn_config_percent : public zarn_config_number<double> {
 public:
  zarn_config_percent() = default;
  explicit zarn_config_percent(const zarn_config_string& text);
  zarn_config_percent(const zarn_string& text, const zarn_string& name, std::int32_t line);
  void badValueError() const;
};

// A plain decimal count.
class zarn_config_unsigned : public zarn_config_number<std::uint64_t> {
 public:
  zarn_config_unsigned() = default;
  explicit zarn_config_unsigned(const zarn_config_string& text);
  zarn_config_unsigned(const zarn_string& text, const zarn_string& name, std::int32_t line);
};

// A number written in octal, such as a file permission mask.
class zarn_config_octal : public zarn_config_number<std::uint64_t> {
 public:
  zarn_config_octal() = default;
  explicit zarn_config_octal(const zarn_config_string& text);
};

// A yes/no setting: true, yes, enabled, 1 or false, no, disabled, 0 in any case.
class zarn_config_boolean : public bex::friendly_boolean {
 public:
  zarn_config_boolean() = default;
  explicit zarn_config_boolean(const zarn_config_string& text);
  void badValueError() const;

  zarn_string name;
  std::int32_t line = 0;
};

}  // namespace zarn::zarn_config
