#include "zarn/core/zarn_number_parser.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "zarn/core/zarn_eisel_lemire.h"
#include "zarn/core/zarn_shortest_double_text.h"

namespace zarn
{
namespace
{

using number_detail::power_of_five_max_exponent;
using number_detail::power_of_five_min_exponent;

constexpr int max_exact_power_of_ten = 22;
constexpr uint64_t exact_mantissa_limit = uint64_t{1} << 53;
// Exponent digits stop counting once the exponent passes this; the value is out of range by then.
constexpr uint64_t max_accumulated_exponent = 4294967295u;
// An integer of more digits than this may not fit 64 bits.
constexpr int64_t max_safe_integer_digits = 19;
// An exponent form is rewritten plainly only when the plain text (sign aside) is at most this long.
constexpr int64_t max_plain_text = 20;
// Tokens up to this length hold at most 19 digits, so their mantissa is exact, and keep their text
// when the fallback converted them; longer ones then take the shortest-digits text.
constexpr uint32_t max_short_token = 20;
// Digits spanning more than long_digit_span characters (or a plain form that long) are left to
// the fallback unless, leading zeros and point aside, they span at most max_table_digit_span.
constexpr int64_t long_digit_span = 20;
constexpr int64_t max_table_digit_span = 18;

constexpr std::array<double, max_exact_power_of_ten + 1> exact_powers_of_ten = [] {
    std::array<double, max_exact_power_of_ten + 1> powers{};
    double power = 1;
    for (double& entry : powers)
    {
        entry = power;
        power *= 10;  // exact: 10^22 is the last power of ten a double holds exactly
    }
    return powers;
}();

inline bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Digits read as 0 to 9; every other character as 10 or more.
inline unsigned digitValue(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// The caller guarantees a character that ends the number, so no bound is needed.
struct unbounded_reader
{
    char at(const char* p) const { return *p; }
};

// Reads nothing at or past `end`; the end reads as NUL, which ends any number.
struct bounded_reader
{
    const char* end;
    char at(const char* p) const { return p < end ? *p : '\0'; }
};

// Accumulates the digits from `p` on into `mantissa` (modulo 2^64), four per step where they last
// so that the multiplications do not form one long chain. Each character is read only after the
// one before it was found to be a digit, so nothing past the number's end is touched.
template <class Reader>
[[gnu::always_inline]] inline const char* accumulateDigits(const char* p, const Reader& reader, uint64_t& mantissa)
{
    uint64_t m = mantissa;
    for (;;)
    {
        const unsigned d0 = digitValue(reader.at(p));
        if (d0 >= 10)
        {
            break;
        }
        const unsigned d1 = digitValue(reader.at(p + 1));
        if (d1 >= 10)
        {
            m = m * 10 + d0;
            p += 1;
            break;
        }
        const unsigned d2 = digitValue(reader.at(p + 2));
        if (d2 >= 10)
        {
            m = m * 100 + (d0 * 10 + d1);
            p += 2;
            break;
        }
        const unsigned d3 = digitValue(reader.at(p + 3));
        if (d3 >= 10)
        {
            m = m * 1000 + (d0 * 100 + d1 * 10 + d2);
            p += 3;
            break;
        }
        m = m * 10000 + (d0 * 1000 + d1 * 100 + d2 * 10 + d3);
        p += 4;
    }
    mantissa = m;
    return p;
}

// What the pass over a number with a fraction or an exponent learns.
struct scanned_number
{
    const char* firstDigit;   // after the sign
    const char* integerEnd;   // the point or the exponent mark
    const char* fractionEnd;  // integerEnd when there is no fraction
    const char* end;
    uint64_t mantissa;          // the significant digits, modulo 2^64
    int64_t significantDigits;  // integer digits except a lone "0", then every fraction digit
    int64_t fractionDigits;
    int64_t exponent;  // as written, saturated past max_accumulated_exponent
    bool negative;
    bool hasExponent;
};

// Reads the fraction and the exponent after the integer part; `p` is at the point or the exponent
// mark. Answers false on a point or an exponent mark without digits.
template <class Reader>
[[gnu::always_inline]] inline bool scanFractionAndExponent(const char* p, const Reader& reader, scanned_number& s)
{
    uint64_t mantissa = s.mantissa;
    char c = reader.at(p);
    if (c == '.')
    {
        const char* fractionStart = ++p;
        p = accumulateDigits(p, reader, mantissa);
        if (p == fractionStart)
        {
            return false;
        }
        s.fractionDigits = p - fractionStart;
        s.significantDigits += s.fractionDigits;
        c = reader.at(p);
    }
    s.fractionEnd = p;
    s.mantissa = mantissa;

    s.hasExponent = (c | 0x20) == 'e';
    if (s.hasExponent)
    {
        c = reader.at(++p);
        // Stepping over the sign without a branch: it is as unpredictable as the data.
        const bool negativeExponent = c == '-';
        p += negativeExponent || c == '+';
        unsigned digit = digitValue(reader.at(p));
        if (digit >= 10)
        {
            return false;
        }
        uint64_t exponent = 0;
        do
        {
            if (exponent <= max_accumulated_exponent)
            {
                exponent = exponent * 10 + digit;
            }
            digit = digitValue(reader.at(++p));
        } while (digit < 10);
        s.exponent = negativeExponent ? -static_cast<int64_t>(exponent) : static_cast<int64_t>(exponent);
    }
    s.end = p;
    return true;
}

// Whether the digits in [first, last) (a point among them is skipped) exceed 2^64 - 1.
bool digitsOverflow(const char* first, const char* last)
{
    uint64_t value = 0;
    for (const char* p = first; p < last; ++p)
    {
        if (*p == '.')
        {
            continue;
        }
        if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digitValue(*p), &value))
        {
            return true;
        }
    }
    return false;
}

[[gnu::noinline]] void finishLongInteger(zarn_number_parse_state& state, bool negative, uint64_t magnitude,
                                         const char* firstDigit, const char* end)
{
    if (negative || digitsOverflow(firstDigit, end))
    {
        state.kind = zarn_number_parse_state::kind_big_integer;
        return;
    }
    state.kind = zarn_number_parse_state::kind_unsigned;
    state.value = magnitude;
}

[[gnu::always_inline]] inline void finishInteger(zarn_number_parse_state& state, bool negative, uint64_t magnitude,
                                                 const char* firstDigit, const char* end)
{
    if (end - firstDigit > max_safe_integer_digits)
    {
        finishLongInteger(state, negative, magnitude, firstDigit, end);
        return;
    }
    constexpr uint64_t max_signed = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (magnitude <= max_signed) [[likely]]
    {
        // Without a branch on the sign: it is as unpredictable as the data.
        state.kind = zarn_number_parse_state::kind_signed;
        state.value = negative ? 0 - magnitude : magnitude;
        if (magnitude == 0 && negative)
        {
            // "-0" is the integer 0 and is written without its sign.
            state.text = state.input + 1;
            state.textLength = 1;
        }
        return;
    }
    if (!negative)
    {
        state.kind = zarn_number_parse_state::kind_unsigned;
        state.value = magnitude;
    }
    else if (magnitude == max_signed + 1)
    {
        state.kind = zarn_number_parse_state::kind_signed;
        state.value = magnitude;  // two's complement of INT64_MIN is itself
    }
    else
    {
        state.kind = zarn_number_parse_state::kind_big_integer;
    }
}

// The number of characters from `first` on, before `last`, that are "0" or ".".
int64_t leadingZerosAndPoint(const char* first, const char* last)
{
    const char* p = first;
    while (p < last && (*p == '0' || *p == '.'))
    {
        ++p;
    }
    return p - first;
}

// The length (sign aside) of the number written plainly without an exponent, its digit string's
// leading zeros counted.
int64_t plainTextLength(int64_t digits, int64_t decimalExponent)
{
    if (decimalExponent >= 0)
    {
        return digits + decimalExponent;
    }
    return -decimalExponent < digits ? digits + 1 : -decimalExponent + 2;
}

// Whether the conversion goes to the fallback before trying the tables: numbers whose digits span
// too many characters to trust a 64-bit mantissa, and decimal exponents beyond the power table.
// This decision, not only the value, chooses the canonical text of long tokens, so it is kept to
// the letter even where the tables could still compute the value exactly. (A mantissa that
// overflows always spans too many characters; the caller handles it before.)
bool fallbackBeforeTables(const scanned_number& s, int64_t decimalExponent)
{
    int64_t span = (s.fractionEnd - s.firstDigit) - 1;
    if (decimalExponent < 0)
    {
        const int64_t plain = plainTextLength(s.significantDigits, decimalExponent);
        if (plain > long_digit_span)
        {
            span = plain;
        }
    }
    if (span > long_digit_span && span - leadingZerosAndPoint(s.firstDigit, s.fractionEnd) > max_table_digit_span)
    {
        return true;
    }
    return decimalExponent < power_of_five_min_exponent || decimalExponent > power_of_five_max_exponent;
}

// The decimal order of a non-zero number: its magnitude lies in [10^(order-1), 10^order).
int64_t decimalOrder(const scanned_number& s)
{
    if (*s.firstDigit != '0')
    {
        return (s.integerEnd - s.firstDigit) + s.exponent;
    }
    const char* fractionStart = s.integerEnd + 1;
    const char* p = fractionStart;
    while (*p == '0')
    {
        ++p;
    }
    return s.exponent - (p - fractionStart);
}

// The correctly rounded value of a validated non-zero token that the tables do not convert.
// from_chars rather than strtod: it reads nothing past the token (the bounded form has no
// delimiter after it) and no locale can change its decimal point.
[[gnu::noinline]] double fallbackValue(const zarn_number_parse_state& state, const scanned_number& s)
{
    double value = 0;
    const std::from_chars_result result = std::from_chars(state.input, s.end, value);
    // The token's grammar was checked, so the only error left is a magnitude beyond the doubles,
    // for which from_chars leaves the value alone.
    if (result.ec == std::errc::result_out_of_range)
    {
        const double magnitude = decimalOrder(s) > 0 ? HUGE_VAL : 0.0;
        value = s.negative ? -magnitude : magnitude;
    }
    return value;
}

// Converts an exact non-zero mantissa with the tables where the exponent is within their range,
// else through the fallback. `tablesFailed` reports a table conversion that could not decide.
[[gnu::always_inline]] inline double convertExact(const zarn_number_parse_state& state, const scanned_number& s,
                                                  int64_t decimalExponent, bool& tablesFailed)
{
    if (decimalExponent >= -max_exact_power_of_ten && decimalExponent <= max_exact_power_of_ten &&
        s.mantissa < exact_mantissa_limit)
    {
        // Both factors are exact doubles, so one rounding gives the nearest double.
        double value = static_cast<double>(s.mantissa);
        value = decimalExponent < 0 ? value / exact_powers_of_ten[-decimalExponent]
                                    : value * exact_powers_of_ten[decimalExponent];
        return s.negative ? -value : value;
    }
    double value;
    if (decimalExponent >= power_of_five_min_exponent && decimalExponent <= power_of_five_max_exponent &&
        number_detail::eiselLemire(s.mantissa, static_cast<int>(decimalExponent), s.negative, value))
    {
        return value;
    }
    tablesFailed = true;
    return fallbackValue(state, s);
}

constexpr std::array<char, 200> two_digit_table = [] {
    std::array<char, 200> table{};
    for (int i = 0; i < 100; ++i)
    {
        table[2 * i] = static_cast<char>('0' + i / 10);
        table[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

constexpr int max_uint64_digits = 20;

constexpr std::array<uint64_t, max_uint64_digits> powers_of_ten = [] {
    std::array<uint64_t, max_uint64_digits> powers{};
    uint64_t power = 1;
    for (uint64_t& entry : powers)
    {
        entry = power;
        power *= 10;
    }
    return powers;
}();

inline int64_t decimalDigitCount(uint64_t value)
{
    // 1233 / 4096 approximates log10(2); the table corrects the estimate by one where needed.
    const int estimate = ((64 - std::countl_zero(value | 1)) * 1233) >> 12;
    return estimate - (value < powers_of_ten[estimate]) + 1;
}

// Writes the decimal digits of `value` so that they end at `end`.
inline void writeDigitsBefore(char* end, uint64_t value)
{
    while (value >= 100)
    {
        const uint64_t rest = value / 100;
        end -= 2;
        std::memcpy(end, &two_digit_table[2 * (value - rest * 100)], 2);
        value = rest;
    }
    if (value >= 10)
    {
        end -= 2;
        std::memcpy(end, &two_digit_table[2 * value], 2);
        return;
    }
    end[-1] = static_cast<char>('0' + value);
}

// Rewrites an exponent form whose digits are not all zero as a plain decimal in the buffer, when
// that text is short enough; otherwise the token stays the text. Whenever it is short enough the
// mantissa is exact, and the plain text is the mantissa's digits (which drop the digit string's
// leading zeros) placed by the decimal exponent.
[[gnu::noinline]] void writePlainText(zarn_number_parse_state& state, const scanned_number& s,
                                      int64_t decimalExponent)
{
    if (plainTextLength(s.significantDigits, decimalExponent) > max_plain_text)
    {
        return;
    }
    // Zeros first: the digits overwrite them, and those left are the plain form's zeros.
    char* const buffer = state.buffer;
    std::memset(buffer, '0', zarn_number_parse_state::buffer_size);
    buffer[0] = s.negative ? '-' : '0';
    char* const out = buffer + s.negative;

    const int64_t digits = decimalDigitCount(s.mantissa);
    const int64_t beforePoint = digits + decimalExponent;
    int64_t length;
    if (decimalExponent >= 0)
    {
        writeDigitsBefore(out + digits, s.mantissa);
        length = beforePoint;
    }
    else if (beforePoint > 0)
    {
        const uint64_t scale = powers_of_ten[-decimalExponent];
        const uint64_t integerPart = s.mantissa / scale;
        writeDigitsBefore(out + beforePoint, integerPart);
        out[beforePoint] = '.';
        writeDigitsBefore(out + digits + 1, s.mantissa - integerPart * scale);
        length = digits + 1;
    }
    else
    {
        out[1] = '.';
        length = 2 - beforePoint + digits;
        writeDigitsBefore(out + length, s.mantissa);
    }
    state.bufferUsed = static_cast<uint32_t>(length + s.negative);
    state.text = buffer;
    state.textLength = state.bufferUsed;
}

// Whether a fraction has a digit other than 0; the last digit usually answers.
inline bool fractionNonZero(const scanned_number& s)
{
    for (const char* p = s.fractionEnd - 1; p > s.integerEnd; --p)
    {
        if (*p != '0')
        {
            return true;
        }
    }
    return false;
}

// The canonical text of a double whose digits are all zero, or whose value the tables computed.
[[gnu::always_inline]] inline void setDoubleText(zarn_number_parse_state& state, const scanned_number& s,
                                                 bool nonZero, int64_t decimalExponent)
{
    if (s.hasExponent)
    {
        if (nonZero)
        {
            writePlainText(state, s, decimalExponent);
            return;
        }
    }
    else if (!fractionNonZero(s))
    {
        state.textLength = static_cast<uint32_t>(s.integerEnd - state.input);
    }
    if (!nonZero && s.negative)
    {
        // A number whose digits are all zero never carries the sign.
        ++state.text;
        --state.textLength;
    }
}

inline void setDouble(zarn_number_parse_state& state, double value)
{
    state.kind = zarn_number_parse_state::kind_double;
    state.value = std::bit_cast<uint64_t>(value);
}

// Every digit 0: the value is a zero of the token's sign, never the fallback's work.
inline void finishZeroDouble(zarn_number_parse_state& state, const scanned_number& s, int64_t decimalExponent)
{
    setDouble(state, s.negative ? -0.0 : 0.0);
    setDoubleText(state, s, false, decimalExponent);
}

void writeShortestText(zarn_number_parse_state& state, double value)
{
    state.bufferUsed = number_detail::writeShortestDoubleText(value, state.buffer);
    state.text = state.buffer;
    state.textLength = state.bufferUsed;
}

// Tokens of at most 20 characters: at most 19 digits, so the mantissa is exact. A value the
// fallback computed keeps the token as its text.
[[gnu::always_inline]] inline void finishShortDouble(zarn_number_parse_state& state, const scanned_number& s)
{
    const int64_t decimalExponent = s.exponent - s.fractionDigits;
    if (s.mantissa == 0)
    {
        finishZeroDouble(state, s, decimalExponent);
        return;
    }
    bool tablesFailed = false;
    setDouble(state, convertExact(state, s, decimalExponent, tablesFailed));
    if (!tablesFailed)
    {
        setDoubleText(state, s, true, decimalExponent);
    }
}

// Tokens of more than 20 characters, whose mantissa may overflow. A value the fallback computed
// takes the shortest digits that read back as it, unless it is infinite and has no number text:
// then the token stays.
[[gnu::noinline]] void finishLongDouble(zarn_number_parse_state& state, scanned_number s)
{
    if (s.significantDigits > max_safe_integer_digits && digitsOverflow(s.firstDigit, s.fractionEnd))
    {
        // An overflowing mantissa always spans too many characters for the tables.
        const double value = fallbackValue(state, s);
        setDouble(state, value);
        if (std::isfinite(value))
        {
            writeShortestText(state, value);
        }
        return;
    }

    const int64_t decimalExponent = s.exponent - s.fractionDigits;
    if (s.mantissa == 0)
    {
        finishZeroDouble(state, s, decimalExponent);
        return;
    }
    bool tablesFailed = false;
    const double value = convertExact(state, s, decimalExponent, tablesFailed);
    setDouble(state, value);
    if (tablesFailed || fallbackBeforeTables(s, decimalExponent))
    {
        if (std::isfinite(value))
        {
            writeShortestText(state, value);
        }
        return;
    }
    setDoubleText(state, s, true, decimalExponent);
}

// Sets the fields every valid number shares; false when the token is too long to describe.
inline bool setToken(zarn_number_parse_state& state, const char* end)
{
    const auto length = end - state.input;
    if (length > std::numeric_limits<uint32_t>::max())
    {
        return false;
    }
    state.length = static_cast<uint32_t>(length);
    state.text = state.input;
    state.textLength = state.length;
    state.bufferUsed = 0;
    return true;
}

// Reads on from the point or exponent mark at `p` and finishes the double. Kept out of line so
// that the integer path stays a leaf without a stack frame.
template <class Reader>
[[gnu::noinline]] const char* parseDouble(zarn_number_parse_state& state, const Reader& reader, const char* p,
                                          bool negative, const char* firstDigit, uint64_t mantissa)
{
    scanned_number s;
    s.firstDigit = firstDigit;
    s.integerEnd = p;
    s.mantissa = mantissa;
    s.significantDigits = *firstDigit == '0' ? 0 : p - firstDigit;
    s.fractionDigits = 0;
    s.exponent = 0;
    s.negative = negative;
    if (!scanFractionAndExponent(p, reader, s) || !setToken(state, s.end))
    {
        return nullptr;
    }
    if (state.length <= max_short_token)
    {
        finishShortDouble(state, s);
    }
    else
    {
        finishLongDouble(state, s);
    }
    return s.end;
}

template <class Reader>
[[gnu::always_inline]] inline const char* parseNumber(zarn_number_parse_state& state, const Reader& reader)
{
    const char* p = state.input;
    const bool negative = reader.at(p) == '-';
    p += negative;
    const char* const firstDigit = p;

    uint64_t mantissa = 0;
    const unsigned digit = digitValue(reader.at(p));
    if (digit - 1 < 9)
    {
        p = accumulateDigits(p, reader, mantissa);
    }
    else if (digit != 0 || digitValue(reader.at(++p)) < 10)
    {
        // Not a digit, or a "0" that another digit follows.
        return nullptr;
    }

    const char c = reader.at(p);
    if (c == '.' || (c | 0x20) == 'e')
    {
        return parseDouble(state, reader, p, negative, firstDigit, mantissa);
    }
    if (!setToken(state, p))
    {
        return nullptr;
    }
    finishInteger(state, negative, mantissa, firstDigit, p);
    return p;
}

}  // namespace

const char* zarn_number_parser::parse(zarn_number_parse_state& state)
{
    return parseNumber(state, unbounded_reader{});
}

const char* zarn_number_parser::parse(zarn_number_parse_state& state, unsigned long available)
{
    const char* end = state.input + available;
    const char* numberEnd = parseNumber(state, bounded_reader{end});
    if (numberEnd == nullptr)
    {
        return nullptr;
    }
    for (const char* p = numberEnd; p < end; ++p)
    {
        if (!isJsonSpace(*p))
        {
            return nullptr;
        }
    }
    return end;
}

}  // namespace zarn
