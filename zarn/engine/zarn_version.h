#pragma once

#include <compare>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// A four-part version (major.minor.maintenance.patch) and its packed value, by which versions compare:
// the versions of the server, of clients and replication peers that log on, and of modules. Also the
// holder of the program's own version and build time, supplied by the build. Any thread may call any
// member.
class zarn_version {
 public:
  // Parses `text` with `init`.
  explicit zarn_version(const zarn_string& text) { init(text); }

  // Reads leading white space, then "n.n.n.n" where each n has one to three digits; anything after the
  // fourth number is ignored. Numbers not read keep 1.0.0.0's: "5.3" is 5.3.0.0, "abc" 1.0.0.0, and
  // "1000.1.1.1" 100.0.0.0 (a fourth digit stands where the "." belongs). Stores and returns the value.
  std::uint64_t init(const zarn_string& text);

  // The numbers are not named major and minor: the C library defines macros of those names.
  std::uint16_t majorNumber() const noexcept { return _major; }
  std::uint16_t minorNumber() const noexcept { return _minor; }
  std::uint16_t maintenanceNumber() const noexcept { return _maintenance; }
  std::uint16_t patchNumber() const noexcept { return _patch; }
  // major << 48 | minor << 32 | maintenance << 16 | patch.
  std::uint64_t value() const noexcept { return _value; }

  friend bool operator==(const zarn_version& a, const zarn_version& b) noexcept { return a._value == b._value; }
  friend std::strong_ordering operator<=>(const zarn_version& a, const zarn_version& b) noexcept {
    return a._value <=> b._value;
  }

  // The release's version text, major.minor.maintenance.patch.build.revision.
  static const char* getVersion();
  static const zarn_string& getVersionString();
  // The build's UTC time, YYYY-MM-DDTHH:MM:SSZ.
  static const char* getBuildTime();
  static const zarn_string& getBuildTimeString();
  // "1.0.0.0" and its parsed version.
  static const zarn_string& getDefaultVersionString();
  static const zarn_version& getDefaultVersion();

 private:
  std::uint16_t _major = 1;
  std::uint16_t _minor = 0;
  std::uint16_t _maintenance = 0;
  std::uint16_t _patch = 0;
  std::uint64_t _value = 0;
};

// The release's version text and build time, as `zarn_version::getVersion` and `getBuildTime`.
const char* zarn_get_version();
const char* zarn_get_build_time();

}  // namespace zarn
