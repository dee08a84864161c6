/*
 * Writes a float as short decimal text by way of its exact decimal expansion, so that rounding
 * happens once and on the true value. The magnitude becomes a big integer with the same digits,
 * which is split into characters, rounded to six digits and laid out in fixed or exponential form.
 * Zero, infinities and NaN are handled before that path, which works only for finite nonzero
 * magnitudes. The layout is chosen from the exponent after rounding, since rounding can raise it.
 */
#include "number_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "bigint.h"
#include "single_precision.h"

namespace fivesum {
namespace {

constexpr int significant_digits = 6;

// The exact decimal digits of a finite nonzero magnitude, most significant
// first and without trailing zeros, and the power of ten of the first one.
struct ExactDecimal {
    std::array<char, 128> digits{};  // below 2^24 * 5^149 < 10^113
    std::size_t count = 0;
    int leading_exponent = 0;
};

// The integer below fits: a significand times 5^149 for the smallest
// magnitudes, or shifted up to below 2^128 for the largest.
static_assert(std::max<std::size_t>(
                  single_precision::significand_bits
                      + BigInt::bits_of_power_of_5(static_cast<std::size_t>(-single_precision::smallest_unit_exponent)),
                  std::numeric_limits<float>::max_exponent)
              <= BigInt::capacity_bits);

// For 0.5, which is 2^23 * 2^-24, the integer is 2^23 * 5^24 = 5 * 10^23. Its 24 digits reduce to
// a single 5, and the leading exponent is 23 - 24 = -1. The magnitude must not be zero, or the
// loops that skip zeros would find no digit to stop at.
ExactDecimal exact_decimal(float magnitude)
{
    const auto [significand, binary_exponent] = single_precision::exact_binary(std::bit_cast<std::uint32_t>(magnitude));

    // An integer whose decimal digits are those of the magnitude.
    BigInt integer(significand);
    if (binary_exponent >= 0) {
        integer.shift_left(static_cast<std::size_t>(binary_exponent));
    } else {
        // m / 2^k equals m * 5^k / 10^k, so multiplying by 5^k keeps the digits and only moves the
        // decimal point by k places, which the leading exponent takes back below.
        integer.multiply_by_power_of_5(static_cast<unsigned>(-binary_exponent));
    }

    ExactDecimal decimal;
    std::array<char, 128> reversed{};
    std::size_t count = 0;
    while (!integer.is_zero()) {
        // Nine digits at a time is the most that a 32-bit divisor allows, and it keeps the long
        // divisions few. Each chunk is written out in full, as its inner zeros count.
        std::uint32_t chunk = integer.divide(1'000'000'000);
        for (int i = 0; i < 9; ++i, chunk /= 10) {
            reversed[count++] = static_cast<char>('0' + chunk % 10);
        }
    }
    while (reversed[count - 1] == '0') {  // the top chunk's leading zeros
        --count;
    }
    std::size_t trailing_zeros = 0;
    while (reversed[trailing_zeros] == '0') {
        ++trailing_zeros;
    }
    for (std::size_t i = trailing_zeros; i < count; ++i) {
        decimal.digits[decimal.count++] = reversed[count - 1 - (i - trailing_zeros)];
    }
    // Taken from the count before trailing zeros are dropped, as they still hold places in the
    // integer.
    decimal.leading_exponent = static_cast<int>(count) - 1 + (binary_exponent < 0 ? binary_exponent : 0);
    return decimal;
}

// Six digits rounded half to even; the exponent is taken after rounding.
struct RoundedDecimal {
    std::array<char, significant_digits> digits{};
    std::size_t count = 0;  // without trailing zeros
    int leading_exponent = 0;
};

// Ties go to the even neighbour: 1000005 keeps 100000, while 1000015 goes up from 100001 to
// 100002. Missing digits of a shorter number are filled with zeros and need no rounding.
RoundedDecimal round_to_significant_digits(const ExactDecimal& exact)
{
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < significant_digits; ++i) {
        kept = kept * 10 + (i < exact.count ? static_cast<std::uint32_t>(exact.digits[i] - '0') : 0);
    }
    bool round_up = false;
    if (exact.count > significant_digits) {
        const char first_dropped = exact.digits[significant_digits];
        const bool beyond_half = exact.count > significant_digits + 1;  // the exact digits have no trailing zeros
        round_up = first_dropped > '5' || (first_dropped == '5' && (beyond_half || kept % 2 == 1));
    }
    RoundedDecimal rounded;
    rounded.leading_exponent = exact.leading_exponent;
    // 999999.5 rounds up to 1000000, which has seven digits, so it is stored as 100000 with the
    // exponent raised from 5 to 6.
    if (round_up && ++kept == 1'000'000) {
        kept = 100'000;
        ++rounded.leading_exponent;
    }
    for (std::size_t i = significant_digits; i-- > 0; kept /= 10) {
        rounded.digits[i] = static_cast<char>('0' + kept % 10);
    }
    rounded.count = significant_digits;
    // Stops at the first digit at the latest, since the kept number is at least 100000.
    while (rounded.digits[rounded.count - 1] == '0') {
        --rounded.count;
    }
    return rounded;
}

// Digits 12 with exponent 3 give 1200, padded up to the units place. Digits 123 with exponent -3
// give 0.00123, with two zeros after the point.
void append_fixed(NumberText& text, const RoundedDecimal& rounded)
{
    const int exponent = rounded.leading_exponent;
    std::size_t next = 0;
    if (exponent < 0) {
        text.append('0');
    } else {
        for (int place = 0; place <= exponent; ++place) {
            text.append(next < rounded.count ? rounded.digits[next++] : '0');
        }
    }
    // No digits are left for a fraction, so the point is left out too.
    if (next == rounded.count) {
        return;
    }
    text.append('.');
    for (int zero = 0; zero < -exponent - 1; ++zero) {
        text.append('0');
    }
    while (next < rounded.count) {
        text.append(rounded.digits[next++]);
    }
}

// Digits 12 with exponent 38 and a minimum of three exponent digits give 1.2e+038.
void append_exponential(NumberText& text, const RoundedDecimal& rounded, int minimum_exponent_digits)
{
    text.append(rounded.digits[0]);
    if (rounded.count > 1) {
        text.append('.');
        for (std::size_t i = 1; i < rounded.count; ++i) {
            text.append(rounded.digits[i]);
        }
    }
    text.append('e');
    text.append(rounded.leading_exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(rounded.leading_exponent);
    const int exponent_digits = magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
    for (int zero = exponent_digits; zero < minimum_exponent_digits; ++zero) {
        text.append('0');
    }
    for (int divisor = exponent_digits == 3 ? 100 : exponent_digits == 2 ? 10 : 1; divisor > 0; divisor /= 10) {
        text.append(static_cast<char>('0' + magnitude / divisor % 10));
    }
}

}  // namespace

NumberText write_number(float value, int minimum_exponent_digits)
{
    NumberText text;
    // The sign bit is tested rather than the value compared with zero, so that negative zero keeps
    // its minus sign.
    if (std::signbit(value)) {
        text.append('-');
    }
    const float magnitude = std::fabs(value);
    if (std::isnan(magnitude)) {
        text.append("nan");
    } else if (std::isinf(magnitude)) {
        text.append("inf");
    } else if (magnitude == 0.0F) {
        text.append('0');
    } else {
        const RoundedDecimal rounded = round_to_significant_digits(exact_decimal(magnitude));
        // 999999.5 has exponent 6 by now and is written in exponential form, though its unrounded
        // exponent of 5 would have chosen the fixed one.
        if (rounded.leading_exponent >= -4 && rounded.leading_exponent < significant_digits) {
            append_fixed(text, rounded);
        } else {
            append_exponential(text, rounded, minimum_exponent_digits);
        }
    }
    return text;
}

}  // namespace fivesum
