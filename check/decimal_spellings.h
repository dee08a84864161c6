#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "single_precision.h"

// Decimal spellings of a single-precision magnitude and of the points where
// rounding changes around it. Every exact digit comes from the C library's
// printf, whose conversions are exact on this machine, so nothing here shares
// arithmetic with the conversions under test.
namespace fivesum::check {

// Half the gap from `magnitude` up to the next magnitude: the distance to
// the midpoint above it. Past the largest finite value the gap continues as
// if the exponent range went on.
inline double half_gap_above(float magnitude)
{
    const int gap_exponent = single_precision::exact_binary(std::bit_cast<std::uint32_t>(magnitude)).unit_exponent;
    return std::ldexp(1.0, gap_exponent - 1);
}

namespace detail {

// 10^n for every n the seventeen-digit step below needs, each correctly
// rounded by strtod.
class PowersOfTen {
public:
    static constexpr int smallest = -70;
    static constexpr int largest = 40;

    PowersOfTen()
    {
        for (int n = smallest; n <= largest; ++n) {
            char text[16];
            std::snprintf(text, sizeof text, "1e%d", n);
            values_[static_cast<std::size_t>(n - smallest)] = std::strtod(text, nullptr);
        }
    }

    double operator()(int n) const { return values_[static_cast<std::size_t>(n - smallest)]; }

private:
    std::array<double, largest - smallest + 1> values_{};
};

inline const PowersOfTen& powers_of_ten()
{
    static const PowersOfTen powers;
    return powers;
}

constexpr std::uint64_t integer_power_of_ten(int n)
{
    std::uint64_t power = 1;
    for (; n > 0; --n) {
        power *= 10;
    }
    return power;
}

}  // namespace detail

// The first of "%.1g" to "%.9g" that strtof reads back as `magnitude`
// (finite, not negative), written to `out`; returns its length.
//
// Printing and reading back every precision would cost most of the check's
// time, so the candidates are first rounded from one seventeen-digit
// printing, and those provably too far from `magnitude` are never read back.
// A candidate that could be a double rounding (the seventeen digits end in an
// exact half) is printed directly instead.
inline std::size_t write_shortest(char* out, std::size_t capacity, float magnitude)
{
    const double wide = magnitude;
    char seventeen[40];
    std::snprintf(seventeen, sizeof seventeen, "%.16e", wide);  // d.dddddddddddddddde-XX
    std::uint64_t digits = static_cast<std::uint64_t>(seventeen[0] - '0');
    for (int i = 2; i < 18; ++i) {
        digits = digits * 10 + static_cast<std::uint64_t>(seventeen[i] - '0');
    }
    const auto leading_exponent = static_cast<int>(std::strtol(seventeen + 19, nullptr, 10));
    // |printed - magnitude| <= half a unit of the 17th digit, so a candidate
    // more than this many units away from `digits` cannot read back.
    const double reach = half_gap_above(magnitude) / detail::powers_of_ten()(leading_exponent - 16) * (1 + 1e-9) + 0.5;

    for (int precision = 1; precision <= 9; ++precision) {
        const std::uint64_t unit = detail::integer_power_of_ten(17 - precision);
        const std::uint64_t rest = digits % unit;
        if (rest * 2 == unit) {
            const auto length = static_cast<std::size_t>(std::snprintf(out, capacity, "%.*g", precision, wide));
            if (std::strtof(out, nullptr) == magnitude) {
                return length;
            }
            continue;
        }
        const std::uint64_t candidate = digits / unit + (rest * 2 > unit ? 1 : 0);
        const std::uint64_t scaled = candidate * unit;
        const std::uint64_t distance = scaled > digits ? scaled - digits : digits - scaled;
        if (static_cast<double>(distance) > reach) {
            continue;
        }
        char text[48];
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(candidate),
                      leading_exponent - precision + 1);
        if (std::strtof(text, nullptr) == magnitude) {
            return static_cast<std::size_t>(std::snprintf(out, capacity, "%.*g", precision, wide));
        }
    }
    return static_cast<std::size_t>(std::snprintf(out, capacity, "%.9g", wide));
}

// The exact midpoint between `magnitude` (finite, not negative) and the next
// magnitude up, in full: "d.<120 digits>e+XX". A float's midpoints need 25
// bits, so the double holds them exactly, and 121 digits exceed the longest
// (113 significant digits).
inline std::size_t write_midpoint_above(char* out, std::size_t capacity, float magnitude)
{
    const double midpoint = static_cast<double>(magnitude) + half_gap_above(magnitude);
    return static_cast<std::size_t>(std::snprintf(out, capacity, "%.120e", midpoint));
}

// The midpoints above consecutive magnitudes of one binade, where each is
// the one before plus one gap. Adding the gap's digits costs a tenth of
// printing the midpoint afresh, and printing is most of the oracle's time. The
// digits are a fixed-point decimal from the 10^39 place down to the 10^-150
// place: every midpoint is a multiple of 2^-150 and below 2^128.
class MidpointDigits {
public:
    // The midpoint above `magnitude`, from printf.
    void start(float magnitude)
    {
        digits_.fill(0);
        char text[160];
        write_midpoint_above(text, sizeof text, magnitude);
        const auto exponent = static_cast<int>(std::strtol(text + 123, nullptr, 10));
        place(exponent, text[0]);
        for (int i = 0; i < 120; ++i) {
            place(exponent - 1 - i, text[2 + i]);
        }
        leading_ = 0;
        while (digits_[leading_] == 0) {
            ++leading_;
        }

        gap_.fill(0);
        char gap[200];
        const int length = std::snprintf(gap, sizeof gap, "%.*f", -bottom, 2 * half_gap_above(magnitude));
        const int point =
            static_cast<int>(static_cast<const char*>(std::memchr(gap, '.', static_cast<std::size_t>(length))) - gap);
        for (int i = 0; i < length; ++i) {
            if (i != point) {
                const int power = i < point ? point - 1 - i : point - i;
                gap_[index_of(power)] = static_cast<unsigned char>(gap[i] - '0');
            }
        }
        gap_lowest_ = gap_.size() - 1;
        while (gap_[gap_lowest_] == 0) {
            --gap_lowest_;
        }
        gap_highest_ = 0;
        while (gap_[gap_highest_] == 0) {
            ++gap_highest_;
        }
    }

    // On to the midpoint above the next magnitude, in the same binade.
    void advance()
    {
        unsigned carry = 0;
        std::size_t i = gap_lowest_ + 1;
        while (i-- > 0 && (i >= gap_highest_ || carry != 0)) {
            const unsigned sum = digits_[i] + gap_[i] + carry;
            carry = sum >= 10 ? 1 : 0;
            digits_[i] = static_cast<unsigned char>(sum - 10 * carry);
            leading_ = std::min(leading_, i);
        }
        while (digits_[leading_] == 0) {
            ++leading_;
        }
    }

    // In printf's "%.120e" form.
    std::size_t write(char* out) const
    {
        out[0] = static_cast<char>('0' + digits_[leading_]);
        out[1] = '.';
        for (std::size_t i = 0; i < 120; ++i) {
            const std::size_t index = leading_ + 1 + i;
            out[2 + i] = static_cast<char>('0' + (index < digits_.size() ? digits_[index] : 0));
        }
        const int exponent = top - static_cast<int>(leading_);
        const int magnitude = exponent < 0 ? -exponent : exponent;
        out[122] = 'e';
        out[123] = exponent < 0 ? '-' : '+';
        out[124] = static_cast<char>('0' + magnitude / 10);
        out[125] = static_cast<char>('0' + magnitude % 10);
        out[126] = '\0';
        return 126;
    }

private:
    static constexpr int top = 39;
    static constexpr int bottom = single_precision::smallest_unit_exponent - 1;

    static std::size_t index_of(int power) { return static_cast<std::size_t>(top - power); }

    void place(int power, char digit)
    {
        if (power >= bottom) {
            digits_[index_of(power)] = static_cast<unsigned char>(digit - '0');
        }
    }

    std::array<unsigned char, top - bottom + 1> digits_{};
    std::array<unsigned char, top - bottom + 1> gap_{};
    std::size_t leading_ = 0;
    std::size_t gap_lowest_ = 0;
    std::size_t gap_highest_ = 0;
};

// `exact` ("d.ddd...e+XX", its last nonzero digit the last one that counts)
// moved by a unit in a digit well past the 17th: up by appending zeros and a
// one, down by lowering the last nonzero digit and appending nines.
inline std::size_t write_nudged(char* out, const char* exact, std::size_t length, bool up)
{
    constexpr std::size_t extra_digits = 21;
    const auto exponent = static_cast<std::size_t>(static_cast<const char*>(std::memchr(exact, 'e', length)) - exact);
    std::size_t last = exponent - 1;
    while (last > 1 && exact[last] == '0') {
        --last;
    }
    if (last == 1) {
        last = 0;  // only the leading digit is nonzero
    }
    std::size_t size = 0;
    const std::size_t kept = last == 0 ? 2 : last + 1;  // keep the point after a lone digit
    std::memcpy(out, exact, kept);
    size = kept;
    if (up) {
        std::memset(out + size, '0', extra_digits - 1);
        size += extra_digits - 1;
        out[size++] = '1';
    } else {
        --out[last];
        std::memset(out + size, '9', extra_digits);
        size += extra_digits;
    }
    std::memcpy(out + size, exact + exponent, length - exponent);
    size += length - exponent;
    out[size] = '\0';
    return size;
}

// `text` with `zeros` zeros after its digits (and a one after them if
// `then_one`), before any exponent.
inline std::size_t write_padded(char* out, const char* text, std::size_t length, std::size_t zeros, bool then_one)
{
    const void* e = std::memchr(text, 'e', length);
    const std::size_t digits_end = e == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(e) - text);
    std::memcpy(out, text, digits_end);
    std::size_t size = digits_end;
    if (std::memchr(text, '.', digits_end) == nullptr) {
        out[size++] = '.';
    }
    std::memset(out + size, '0', zeros);
    size += zeros;
    if (then_one) {
        out[size++] = '1';
    }
    std::memcpy(out + size, text + digits_end, length - digits_end);
    size += length - digits_end;
    out[size] = '\0';
    return size;
}

}  // namespace fivesum::check
