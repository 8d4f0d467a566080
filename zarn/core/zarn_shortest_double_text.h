#pragma once

#include <cstdint>

namespace zarn::number_detail {

// The longest text writeShortestDoubleText produces: "-", 17 digits, "0." and zeros, or a point and
// an exponent of up to "e-308".
inline constexpr uint32_t shortest_double_text_max = 25;

// Writes the shortest digit string that reads back as `value` (as Grisu2 finds it), laid out as a
// JSON number: plain for decimal magnitudes from 1e-6 to 1e21, with an exponent otherwise, "0.0" for
// zero, "-" first for a negative value. `out` needs shortest_double_text_max characters; no NUL is
// written. Answers the number of characters written. `value` must be finite.
uint32_t writeShortestDoubleText(double value, char* out);

}  // namespace zarn::number_detail
