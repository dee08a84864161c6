#pragma once

#include <cstdint>
#include <limits>

// The bits of an IEEE single-precision magnitude: 8 exponent bits above 23
// stored significand bits, whose leading 1 is implicit unless the exponent
// field is 0 (a subnormal).
namespace fivesum::single_precision {

inline constexpr int significand_bits = std::numeric_limits<float>::digits;  // with the implicit bit
inline constexpr int stored_significand_bits = significand_bits - 1;
inline constexpr std::uint32_t implicit_bit = std::uint32_t{1} << stored_significand_bits;
inline constexpr std::uint32_t stored_significand_mask = implicit_bit - 1;
inline constexpr int exponent_bias = std::numeric_limits<float>::max_exponent - 1;
inline constexpr int smallest_normal_exponent = 1 - exponent_bias;
// The place of a subnormal's lowest bit, 2^-149: every magnitude is a whole multiple of it.
inline constexpr int smallest_unit_exponent = smallest_normal_exponent - stored_significand_bits;

inline constexpr int biased_exponent(std::uint32_t magnitude_bits)
{
    return static_cast<int>(magnitude_bits >> stored_significand_bits);
}

// A finite magnitude as significand * 2^unit_exponent, the significand's
// lowest bit in the magnitude's last place.
struct ExactBinary {
    std::uint32_t significand;
    int unit_exponent;
};

inline constexpr ExactBinary exact_binary(std::uint32_t magnitude_bits)
{
    const int exponent_field = biased_exponent(magnitude_bits);
    const std::uint32_t stored = magnitude_bits & stored_significand_mask;
    if (exponent_field == 0) {
        return {stored, smallest_unit_exponent};
    }
    return {stored | implicit_bit, exponent_field - exponent_bias - stored_significand_bits};
}

// The bits of a normal magnitude 2^exponent * significand / 2^stored_significand_bits,
// whose significand has its leading bit at implicit_bit. A significand
// carried up to 2 * implicit_bit moves on into the next exponent.
inline constexpr std::uint32_t normal_bits(int exponent, std::uint32_t significand)
{
    return (static_cast<std::uint32_t>(exponent + exponent_bias) << stored_significand_bits)
        + (significand - implicit_bit);
}

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE single precision");

}  // namespace fivesum::single_precision
