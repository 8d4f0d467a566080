#include "zarn/engine/zarn_version.h"

#include "zarn/engine/zarn_build_version.h"

namespace zarn {

namespace {

constexpr int kMaxDigits = 3;

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads one to three digits at `cursor` into `number`; false when there is no digit.
bool readNumber(const char*& cursor, const char* end, std::uint16_t& number) noexcept {
  if (cursor == end || !isDigit(*cursor)) return false;
  std::uint16_t read = 0;
  for (int digits = 0; digits < kMaxDigits && cursor != end && isDigit(*cursor); ++digits, ++cursor) {
    read = static_cast<std::uint16_t>(read * 10 + (*cursor - '0'));
  }
  number = read;
  return true;
}

// The program's version record, built once on first use.
struct zarn_version_info {
  zarn_string versionString{ZARN_BUILD_VERSION_TEXT};
  zarn_string buildTimeString{ZARN_BUILD_TIME_TEXT};
  zarn_string defaultVersionString{"1.0.0.0"};
  zarn_version defaultVersion{defaultVersionString};
};

const zarn_version_info& info() {
  static const zarn_version_info record;
  return record;
}

}  // namespace

std::uint64_t zarn_version::init(const zarn_string& text) {
  _major = 1;
  _minor = 0;
  _maintenance = 0;
  _patch = 0;
  const char* cursor = text.data();
  const char* const end = cursor + text.size();
  while (cursor != end && isSpace(*cursor)) ++cursor;
  std::uint16_t* const numbers[] = {&_major, &_minor, &_maintenance, &_patch};
  for (std::uint16_t* number : numbers) {
    if (number != &_major) {
      if (cursor == end || *cursor != '.') break;
      ++cursor;
    }
    if (!readNumber(cursor, end, *number)) break;
  }
  _value = static_cast<std::uint64_t>(_major) << 48 | static_cast<std::uint64_t>(_minor) << 32 |
           static_cast<std::uint64_t>(_maintenance) << 16 | _patch;
  return _value;
}

const char* zarn_version::getVersion() { return info().versionString.c_str(); }
const zarn_string& zarn_version::getVersionString() { return info().versionString; }
const char* zarn_version::getBuildTime() { return info().buildTimeString.c_str(); }
const zarn_string& zarn_version::getBuildTimeString() { return info().buildTimeString; }
const zarn_string& zarn_version::getDefaultVersionString() { return info().defaultVersionString; }
const zarn_version& zarn_version::getDefaultVersion() { return info().defaultVersion; }

const char* zarn_get_version() { return zarn_version::getVersion(); }
const char* zarn_get_build_time() { return zarn_version::getBuildTime(); }

}  // namespace zarn
