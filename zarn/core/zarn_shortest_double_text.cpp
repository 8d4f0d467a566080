#include "zarn/core/zarn_shortest_double_text.h"

#include <rapidjson/internal/dtoa.h>

#include <cmath>
#include <cstring>

namespace zarn::number_detail {
namespace {

char* writeZeros(char* out, int count) {
  std::memset(out, '0', static_cast<size_t>(count));
  return out + count;
}

char* writeDigits(char* out, const char* digits, int count) {
  std::memcpy(out, digits, static_cast<size_t>(count));
  return out + count;
}

// Lays out `length` digits worth digits x 10^k. Magnitudes from 1e-6 up to 1e21 stay plain, as
// integers where they are whole; the rest take one leading digit and an exponent.
char* layOutDigits(char* out, const char* digits, int length, int k) {
  const int kk = length + k;  // 10^(kk-1) <= value < 10^kk
  if (k >= 0 && kk <= 21) {
    return writeZeros(writeDigits(out, digits, length), k);
  }
  if (kk > 0 && kk <= 21) {
    out = writeDigits(out, digits, kk);
    *out++ = '.';
    return writeDigits(out, digits + kk, length - kk);
  }
  if (kk > -6 && kk <= 0) {
    *out++ = '0';
    *out++ = '.';
    return writeDigits(writeZeros(out, -kk), digits, length);
  }
  *out++ = digits[0];
  if (length > 1) {
    *out++ = '.';
    out = writeDigits(out, digits + 1, length - 1);
  }
  *out++ = 'e';
  return rapidjson::internal::WriteExponent(kk - 1, out);
}

}  // namespace

uint32_t writeShortestDoubleText(double value, char* out) {
  char* end = out;
  if (std::signbit(value)) {
    *end++ = '-';
    value = -value;
  }
  if (value == 0) {
    std::memcpy(end, "0.0", 3);
    return static_cast<uint32_t>(end + 3 - out);
  }
  char digits[32];
  int length = 0;
  int k = 0;
  rapidjson::internal::Grisu2(value, digits, &length, &k);
  end = layOutDigits(end, digits, length, k);
  return static_cast<uint32_t>(end - out);
}

}  // namespace zarn::number_detail
