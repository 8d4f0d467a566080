#include "toolkit/util/ostr_stream.h"

#include <rapidjson/internal/dtoa.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

#include "toolkit/util/fast_itoa.h"

namespace bex {

const char* string_output_buffer::_reserveFor(const char* text, std::size_t n) {
  const char* const before = _buffer.data();
  const std::less_equal<const char*> notAfter;
  const bool inside = notAfter(before, text) && notAfter(text, before + _buffer.length());
  _reserve(n);
  return inside ? _buffer.data() + (text - before) : text;
}

namespace _ostr_stream_detail {

namespace {

constexpr int max_plain_integer_digits = 21;
constexpr int min_plain_point_position = -5;

char* writeZeros(char* out, int count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

char* writeDigits(char* out, const char* digits, int count) {
  std::memcpy(out, digits, static_cast<std::size_t>(count));
  return out + count;
}

// Lays out the digits d1..dN of a positive value d1...dN x 10^K: plain up to 21 integer digits and down to
// five zeros after the point, the exponent form beyond.
char* layoutDigits(char* out, const char* digits, int count, int exponent) {
  const int point = count + exponent;
  if (exponent >= 0 && point <= max_plain_integer_digits) {
    out = writeDigits(out, digits, count);
    return writeZeros(out, exponent);
  }
  if (point >= 1 && point <= max_plain_integer_digits) {
    out = writeDigits(out, digits, point);
    *out++ = '.';
    return writeDigits(out, digits + point, count - point);
  }
  if (point >= min_plain_point_position && point <= 0) {
    *out++ = '0';
    *out++ = '.';
    out = writeZeros(out, -point);
    return writeDigits(out, digits, count);
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    out = writeDigits(out, digits + 1, count - 1);
  }
  *out++ = 'e';
  return rapidjson::internal::WriteExponent(point - 1, out);
}

// Zero, NaN and the infinities, which the digit generators do not take; null when `value` is none of them.
char* writeSpecial(char* out, double value) {
  if (value == 0.0) {
    if (std::signbit(value)) *out++ = '-';
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  if (std::isnan(value)) {
    std::memcpy(out, nan_text, sizeof(nan_text) - 1);
    return out + sizeof(nan_text) - 1;
  }
  if (std::isinf(value)) {
    if (value < 0) *out++ = '-';
    std::memcpy(out, infinity_text, sizeof(infinity_text) - 1);
    return out + sizeof(infinity_text) - 1;
  }
  return nullptr;
}

}  // namespace

char* writeDouble(char* out, double value) {
  if (char* end = writeSpecial(out, value)) return end;
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  char digits[max_double_text];
  int count = 0;
  int exponent = 0;
  rapidjson::internal::Grisu2(value, digits, &count, &exponent);
  return layoutDigits(out, digits, count, exponent);
}

char* writeFloat(char* out, float value) {
  if (char* end = writeSpecial(out, value)) return end;
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  // The shortest scientific text, "d[.ddd]e[+-]xx", gives the digits and the exponent of the first one.
  char scientific[max_double_text];
  const char* const end =
      std::to_chars(scientific, scientific + sizeof(scientific), value, std::chars_format::scientific).ptr;
  char digits[max_double_text];
  int count = 0;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int firstExponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, firstExponent);
  return layoutDigits(out, digits, count, firstExponent - (count - 1));
}

namespace {

// The short form uses the largest unit the count exceeds. Petabytes start only above 10^15, so 10^15 itself
// reads "1000TB"; the smaller units start at their own size.
struct decimal_unit {
  std::uint64_t above;
  std::uint64_t divisor;
  const char* name;
};

constexpr decimal_unit decimal_units[] = {
    {1000000000000000ULL, 1000000000000000ULL, "PB"},
    {999999999999ULL, 1000000000000ULL, "TB"},
    {999999999ULL, 1000000000ULL, "GB"},
    {999999ULL, 1000000ULL, "MB"},
    {999ULL, 1000ULL, "KB"},
    {0ULL, 1ULL, "B"},
};

char* writeText(char* out, const char* text) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace

char* writeByteCount(char* out, std::uint64_t byteCount, bool isEnhanced) {
  out = fast_itoa::ltoa(out, byteCount);
  out = writeText(out, " bytes");
  if (!isEnhanced) return out;
  out = writeText(out, " (");
  if (byteCount == 0) {
    out = writeText(out, "0B");
  } else {
    for (const decimal_unit& unit : decimal_units) {
      if (byteCount > unit.above) {
        out = fast_itoa::ltoa(out, byteCount / unit.divisor);
        out = writeText(out, unit.name);
        break;
      }
    }
  }
  return writeText(out, ")");
}

char* writeTimeval(char* out, const timeval& time) {
  out = fast_itoa::ltoaSigned(out, time.tv_sec);
  *out++ = '.';
  char micros[max_integer_text];
  const char* const end = fast_itoa::ltoa(micros, static_cast<std::uint64_t>(time.tv_usec) % 1000000);
  const int count = static_cast<int>(end - micros);
  out = writeZeros(out, 6 - count);
  return writeDigits(out, micros, count);
}

char* writePointer(char* out, const void* pointer) {
  static constexpr char hex[] = "0123456789ABCDEF";
  auto bits = reinterpret_cast<std::uintptr_t>(pointer);
  *out++ = '0';
  *out++ = 'x';
  for (int shift = 60; shift >= 0; shift -= 4) *out++ = hex[(bits >> shift) & 0xF];
  return out;
}

}  // namespace _ostr_stream_detail

}  // namespace bex
