#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {
class zarn_string;
}

namespace bex {

// The identifier of a catalogue message: its level (one bex::log_level bit,
// 0 when parsed from text), its category (`module`) and its number within the
// category. A plain 32-bit value, copied freely.
//
// Two identifiers name the same message when category and number agree; the
// level travels along but is never compared.
struct error_id {
  std::uint8_t level = 0;
  std::uint8_t module = 0;
  std::uint16_t id = 0;

  // Longest text form: two hex digits, "B" and five decimal digits.
  static constexpr std::size_t max_text_length = 8;

  constexpr error_id() = default;
  constexpr error_id(std::uint8_t level_, std::uint8_t module_, std::uint16_t id_)
      : level(level_), module(module_), id(id_) {}

  // The key under which registry, sets and maps hold an identifier, and its
  // hash: category × 65536 + number.
  constexpr std::uint32_t hash() const { return std::uint32_t(module) * 65536u + id; }

  constexpr bool operator==(const error_id& other) const { return module == other.module && id == other.id; }

  // Writes the text form at `out` (no terminator) and returns its length,
  // 7 or 8: the category as two upper-case hex digits, then "-" and the
  // number in four digits, or, above 9999, "B" and the number unpadded
  // (00-0041, 1DB12345). `out` needs room for max_text_length characters.
  std::size_t writeText(char* out) const;

  // The text form as a string.
  zarn::zarn_string toString() const;
};

}  // namespace bex
