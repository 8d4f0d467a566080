#include "toolkit/util/unit_parsers.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "toolkit/util/base/cstring.h"
#include "toolkit/util/convert.h"
#include "toolkit/util/ostr_stream.h"

namespace bex::string_utils {

namespace {

constexpr const char* number_characters = "1234567890.";
constexpr const char* signed_number_characters = "1234567890.-";

// 2^64 as a double: products from here on do not fit the unsigned 64-bit result and saturate.
constexpr double unsigned_64_limit = 18446744073709551616.0;

// Any numeric kind, taken as a double; false for text that is not a number.
bool readNumber(const char* text, std::size_t length, double& value) {
  convert::numeric_value number;
  switch (convert::toNumeric<0>(text, length, number)) {
    case convert::value_unsigned:
      value = static_cast<double>(number._unsigned);
      return true;
    case convert::value_signed:
      value = static_cast<double>(number._signed);
      return true;
    case convert::value_double:
      value = number._double;
      return true;
    case convert::value_none:
      break;
  }
  return false;
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits a text into its leading number, made of `numberCharacters`, and its trimmed unit (a view into the
// text, so that reading a value allocates nothing).
bool readNumberAndUnit(const char* text, std::size_t length, const char* numberCharacters, double& value,
                       bex::base::cstring& unit) {
  std::size_t numberLength = 0;
  while (numberLength < length && text[numberLength] != '\0' &&
         std::strchr(numberCharacters, text[numberLength]) != nullptr) {
    ++numberLength;
  }
  if (numberLength == 0 || !readNumber(text, numberLength, value)) return false;
  const char* first = text + numberLength;
  const char* last = text + length;
  while (last != first && isSpace(last[-1])) --last;
  while (first != last && isSpace(*first)) ++first;
  unit = bex::base::cstring(first, static_cast<std::size_t>(last - first));
  return true;
}

bool readNumberAndUnit(const zarn::zarn_string& text, const char* numberCharacters, double& value,
                       bex::base::cstring& unit) {
  return readNumberAndUnit(text.data(), text.size(), numberCharacters, value, unit);
}

char lowerFirst(bex::base::cstring unit) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(unit.data()[0])));
}

// value x factor as an unsigned count, truncated toward zero; a product of 2^64 or more saturates.
bool scaleToUnsigned(double value, double factor, std::uint64_t& out) {
  const double product = value * factor;
  out = product < unsigned_64_limit ? static_cast<std::uint64_t>(product) : UINT64_MAX;
  return true;
}

bool timeFactor(bex::base::cstring unit, double& factor) {
  if (unit.empty()) return false;
  switch (lowerFirst(unit)) {
    case 'd':
      factor = 86400000000000.0;
      return true;
    case 'h':
      factor = 3600000000000.0;
      return true;
    case 'm':
      factor = unit.length() == 1 ? 60000000000.0 : 1000000.0;
      return true;
    case 'n':
      factor = 1.0;
      return true;
    case 's':
      factor = 1000000000.0;
      return true;
    case 'u':
      factor = 1000.0;
      return true;
    case 'w':
      factor = 604800000000000.0;
      return true;
    default:
      return false;
  }
}

bool byteFactor(bex::base::cstring unit, double& factor) {
  if (unit.empty()) {
    factor = 1.0;
    return true;
  }
  switch (lowerFirst(unit)) {
    case 'k':
      factor = 1024.0;
      return true;
    case 'm':
      factor = 1048576.0;
      return true;
    case 'g':
      factor = 1073741824.0;
      return true;
    case 't':
      factor = 1099511627776.0;
      return true;
    default:
      return false;
  }
}

bool isPercentWord(bex::base::cstring unit) {
  constexpr std::size_t percent_length = 7;
  return unit.size() == percent_length && ::strncasecmp(unit.data(), "percent", percent_length) == 0;
}

struct binary_unit {
  std::uint64_t divisor;
  const char* name;
};

constexpr binary_unit binary_units[] = {
    {1ULL << 50, "PB"}, {1ULL << 40, "TB"}, {1ULL << 30, "GB"}, {1ULL << 20, "MB"}, {1ULL << 10, "KB"}, {1ULL, "B"},
};

}  // namespace

zarn::zarn_string sizeAsString(std::uint64_t bytes) {
  string_ostr_stream out(32);
  if (bytes == 0) {
    out << "0B";
    return out.move();
  }
  for (const binary_unit& unit : binary_units) {
    if (bytes >= unit.divisor) {
      out << bytes / unit.divisor << unit.name;
      break;
    }
  }
  return out.move();
}

bool getNumericTimeConstant(const zarn::zarn_string& text, std::uint64_t& nanoseconds) {
  return getNumericTimeConstant(text.data(), text.size(), nanoseconds);
}

bool getNumericTimeConstant(const char* text, std::size_t length, std::uint64_t& nanoseconds) {
  double value = 0.0;
  double factor = 0.0;
  bex::base::cstring unit;
  if (!readNumberAndUnit(text, length, number_characters, value, unit) || !timeFactor(unit, factor)) return false;
  return scaleToUnsigned(value, factor, nanoseconds);
}

bool getNumericByteConstant(const zarn::zarn_string& text, std::uint64_t& bytes) {
  double value = 0.0;
  double factor = 0.0;
  bex::base::cstring unit;
  if (!readNumberAndUnit(text, number_characters, value, unit) || !byteFactor(unit, factor)) return false;
  return scaleToUnsigned(value, factor, bytes);
}

bool getNumericPercentConstant(const zarn::zarn_string& text, double& fraction) {
  double value = 0.0;
  bex::base::cstring unit;
  if (!readNumberAndUnit(text, signed_number_characters, value, unit)) return false;
  if (unit.empty()) {
    fraction = value >= 1.0 ? value / 100.0 : value;
    return true;
  }
  if (unit.data()[0] == '%' || isPercentWord(unit)) {
    fraction = value / 100.0;
    return true;
  }
  return false;
}

bool getNumericMultiplierConstant(const zarn::zarn_string& text, double& factor) {
  const char* const mark = std::find_if(text.begin(), text.end(), [](char c) { return c == 'x' || c == 'X'; });
  if (mark == text.end() || mark == text.begin()) return false;
  return readNumber(text.data(), static_cast<std::size_t>(mark - text.begin()), factor);
}

}  // namespace bex::string_utils
