#pragma once

#include <time.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "toolkit/util/calendar.h"

// The character layouts of the fixed-width ISO-8601 timestamp texts, shared by the toolkit's and the
// server's timestamp writers. Digits come from a table of pairs, one two-byte store per field.
namespace bex::_iso_timestamp_detail {

using digit_pair = std::array<char, 2>;

constexpr std::array<digit_pair, 100> makeDigitPairs() noexcept {
  std::array<digit_pair, 100> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  }
  return pairs;
}

// "00" to "99", indexed by value.
inline constexpr std::array<digit_pair, 100> _numReps = makeDigitPairs();
inline constexpr char _pCharRep[] = "0123456789";

// Lengths of the cached part of each text: everything up to and including the decimal point.
inline constexpr std::size_t basic_prefix_length = 16;         // 20240131T235959.
inline constexpr std::size_t sending_time_prefix_length = 18;  // 20240131-23:59:59.
inline constexpr std::size_t log_prefix_length = 20;           // 2024-01-31T23:59:59.

inline void writePair(char* out, std::uint32_t value) noexcept { std::memcpy(out, _numReps[value].data(), 2); }

// The texts hold four-digit years only.
constexpr bool hasFourDigitYear(const calendar::civil_time& fields) noexcept {
  return fields.year >= 0 && fields.year <= 9999;
}

inline calendar::civil_time fieldsOf(const tm& fields) noexcept {
  return {fields.tm_year + std::int64_t{1900},
          fields.tm_mon + 1,
          fields.tm_mday,
          fields.tm_hour,
          fields.tm_min,
          fields.tm_sec};
}

inline void writeYear(char* out, std::int64_t year) noexcept {
  writePair(out, static_cast<std::uint32_t>(year / 100));
  writePair(out + 2, static_cast<std::uint32_t>(year % 100));
}

// "YYYYMMDDTHHMMSS." of a four-digit year.
inline void writeBasicPrefix(char* out, const calendar::civil_time& fields) noexcept {
  writeYear(out, fields.year);
  writePair(out + 4, fields.month);
  writePair(out + 6, fields.day);
  out[8] = 'T';
  writePair(out + 9, fields.hour);
  writePair(out + 11, fields.minute);
  writePair(out + 13, fields.second);
  out[15] = '.';
}

// "YYYYMMDD-HH:MM:SS." of a four-digit year.
inline void writeSendingTimePrefix(char* out, const calendar::civil_time& fields) noexcept {
  writeYear(out, fields.year);
  writePair(out + 4, fields.month);
  writePair(out + 6, fields.day);
  out[8] = '-';
  writePair(out + 9, fields.hour);
  out[11] = ':';
  writePair(out + 12, fields.minute);
  out[14] = ':';
  writePair(out + 15, fields.second);
  out[17] = '.';
}

// "YYYY-MM-DDTHH:MM:SS." of a four-digit year.
inline void writeLogPrefix(char* out, const calendar::civil_time& fields) noexcept {
  writeYear(out, fields.year);
  out[4] = '-';
  writePair(out + 5, fields.month);
  out[7] = '-';
  writePair(out + 8, fields.day);
  out[10] = 'T';
  writePair(out + 11, fields.hour);
  out[13] = ':';
  writePair(out + 14, fields.minute);
  out[16] = ':';
  writePair(out + 17, fields.second);
  out[19] = '.';
}

// Six digits of microseconds below 1,000,000.
inline void writeMicroseconds(char* out, std::uint32_t microseconds) noexcept {
  writePair(out, microseconds / 10000);
  writePair(out + 2, microseconds / 100 % 100);
  writePair(out + 4, microseconds % 100);
}

// Three digits of the milliseconds in microseconds below 1,000,000, truncated.
inline void writeMilliseconds(char* out, std::uint32_t microseconds) noexcept {
  const std::uint32_t milliseconds = microseconds / 1000;
  out[0] = _pCharRep[milliseconds / 100];
  writePair(out + 1, milliseconds % 100);
}

}  // namespace bex::_iso_timestamp_detail
