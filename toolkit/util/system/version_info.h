#pragma once

#include <compare>
#include <cstdint>

namespace bex::system {

// A software version as four numbers, compared field by field with the major number highest, as if
// the four were one 64-bit value. Versions read from the host carry 0 as their fourth number.
struct version_info {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t patch = 0;
  std::uint16_t build = 0;

  constexpr std::uint64_t value() const noexcept {
    return (std::uint64_t{major} << 48) | (std::uint64_t{minor} << 32) | (std::uint64_t{patch} << 16) | build;
  }

  friend constexpr bool operator==(const version_info& a, const version_info& b) noexcept {
    return a.value() == b.value();
  }
  friend constexpr std::strong_ordering operator<=>(const version_info& a, const version_info& b) noexcept {
    return a.value() <=> b.value();
  }
};

}  // namespace bex::system
