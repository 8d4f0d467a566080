#pragma once

// The configuration's syntax for intervals, sizes, percentages and multipliers ("10s", "100ms", "10MB",
// "50%", "2x"), and the friendly byte size used in messages and statistics.
//
// Each parser reads a leading number (through `bex::convert::toNumeric<0>`) and then a unit, the rest of
// the text with white space trimmed. A count too large for 64 bits saturates at the largest one. On any
// failure it returns false and leaves the output untouched; none throws.

#include <cstddef>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace bex::string_utils {

// The count in the largest binary unit it reaches, truncated: "0B", "1023B", "1KB" (1024 to 2047), ...
// up to "PB".
zarn::zarn_string sizeAsString(std::uint64_t bytes);

// A duration into nanoseconds. The unit is required; only its first letter counts, in either case: d, h,
// m (minutes when it is the whole unit, milliseconds otherwise: "ms", "min"), n, s, u, w.
bool getNumericTimeConstant(const zarn::zarn_string& text, std::uint64_t& nanoseconds);
// The same for `length` characters at `text`, without allocating.
bool getNumericTimeConstant(const char* text, std::size_t length, std::uint64_t& nanoseconds);

// A size into bytes. No unit means bytes; otherwise its first letter, in either case: k, m, g, t (binary).
bool getNumericByteConstant(const zarn::zarn_string& text, std::uint64_t& bytes);

// A percentage into a fraction: "50%", "50 percent" and "50" give 0.5. Without a unit a number below 1 is
// taken as the fraction itself ("0.5" gives 0.5). The number may be negative.
bool getNumericPercentConstant(const zarn::zarn_string& text, double& fraction);

// A factor written before an 'x' or 'X' ("2x", "1.5X"); what follows the 'x' is ignored.
bool getNumericMultiplierConstant(const zarn::zarn_string& text, double& factor);

}  // namespace bex::string_utils
