#pragma once

#include <cstdint>

namespace zarn::number_detail {

// Writes mantissa x 10^decimalExponent without an exponent: the mantissa's digits followed by
// zeros, the digits with a point among them, or "0.", zeros and the digits; "-" first when
// `negative`. The mantissa must not be 0 and the text, sign aside, at most 20 characters long.
// Used by the number parser for the canonical text of exponent forms. `out` needs 25 characters,
// all of which may be overwritten; answers the number of characters of the text.
uint32_t writePlainDecimal(char* out, uint64_t mantissa, int64_t decimalExponent, bool negative);

}  // namespace zarn::number_detail
