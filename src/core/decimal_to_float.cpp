#include "decimal_to_float.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "bigint.h"
#include "single_precision.h"

namespace fivesum {
namespace {

using single_precision::normal_bits;
using single_precision::significand_bits;
using single_precision::smallest_normal_exponent;

// Beyond these the answer is known without arithmetic: 10^39 exceeds the
// overflow bound, and anything below 10^-46 is under half the smallest
// subnormal (2^-150, about 7.0e-46) and rounds to zero.
constexpr std::int64_t largest_leading_exponent = 38;
constexpr std::int64_t smallest_leading_exponent = -46;

// The exact values fit: a numerator of every kept digit and the 1 that
// marks a dropped tail, or one scaled up to below 10^(largest_leading_exponent + 1),
// a denominator of at most 5^(kept digits - smallest_leading_exponent), and
// the bit more that aligning and dividing them takes.
static_assert(std::max({BigInt::bits_of_power_of_10(DecimalNumber::kept_digits + 1),
                        BigInt::bits_of_power_of_10(static_cast<std::size_t>(largest_leading_exponent + 1)),
                        BigInt::bits_of_power_of_5(DecimalNumber::kept_digits
                                                   + static_cast<std::size_t>(-smallest_leading_exponent))})
                  + 1
              <= BigInt::capacity_bits);

FloatConversion overflowed()
{
    return {std::numeric_limits<float>::max(), true};
}

BigInt significand_of(const DecimalNumber& number)
{
    BigInt significand;
    for (std::size_t i = 0; i < number.digit_count(); ++i) {
        significand.multiply_add(10, number.digit(i));
    }
    if (number.truncated()) {
        // Any digit strictly between the kept prefix and the next one rounds
        // the same way as the dropped tail does.
        significand.multiply_add(10, 1);
    }
    return significand;
}

}  // namespace

FloatConversion decimal_to_float(const DecimalNumber& number, std::int64_t exponent)
{
    if (number.is_zero()) {
        return {0.0F, false};
    }
    const std::int64_t leading = number.leading_exponent() + exponent;
    if (leading > largest_leading_exponent) {
        return overflowed();
    }
    if (leading < smallest_leading_exponent) {
        return {0.0F, false};
    }

    // value = numerator / denominator * 2^scale, exactly.
    BigInt numerator = significand_of(number);
    const auto digits = static_cast<std::int64_t>(number.digit_count() + (number.truncated() ? 1 : 0));
    const auto scale = static_cast<int>(leading + 1 - digits);
    BigInt denominator(1);
    if (scale >= 0) {
        numerator.multiply_by_power_of_5(static_cast<unsigned>(scale));
    } else {
        denominator.multiply_by_power_of_5(static_cast<unsigned>(-scale));
    }

    // Align so that denominator <= numerator < 2 * denominator; the value's
    // leading bit then stands for 2^binary_exponent.
    const auto bit_difference = static_cast<int>(numerator.bit_length()) - static_cast<int>(denominator.bit_length());
    if (bit_difference > 0) {
        denominator.shift_left(static_cast<std::size_t>(bit_difference));
    } else {
        numerator.shift_left(static_cast<std::size_t>(-bit_difference));
    }
    int binary_exponent = scale + bit_difference;
    if (compare(numerator, denominator) < 0) {
        numerator.shift_left(1);
        --binary_exponent;
    }

    if (binary_exponent >= std::numeric_limits<float>::max_exponent) {
        return overflowed();
    }
    // Subnormals keep fewer bits: every value below 2^-126 is a multiple of 2^-149.
    const int precision = binary_exponent >= smallest_normal_exponent
        ? significand_bits
        : significand_bits - (smallest_normal_exponent - binary_exponent);
    if (precision < 0) {
        return {0.0F, false};
    }

    // Long division, one bit at a time: precision bits, then the rounding bit.
    std::uint32_t quotient = 0;
    for (int i = 0; i <= precision; ++i) {
        quotient <<= 1;
        if (compare(numerator, denominator) >= 0) {
            numerator.subtract(denominator);
            quotient |= 1;
        }
        numerator.shift_left(1);
    }
    const bool round_bit = (quotient & 1) != 0;
    quotient >>= 1;
    const bool sticky = !numerator.is_zero();
    if (round_bit && (sticky || (quotient & 1) != 0)) {
        ++quotient;  // a carry out of the significand lands in the exponent field below
    }

    const std::uint32_t bits =
        binary_exponent >= smallest_normal_exponent ? normal_bits(binary_exponent, quotient) : quotient;
    const float magnitude = std::bit_cast<float>(bits);
    if (magnitude > std::numeric_limits<float>::max()) {
        return overflowed();
    }
    return {magnitude, false};
}

}  // namespace fivesum
