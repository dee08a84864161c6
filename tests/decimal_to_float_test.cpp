#include "decimal_to_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_number.h"

namespace fivesum {
namespace {

constexpr float largest = std::numeric_limits<float>::max();

struct Decimal {
    DecimalNumber number;
    std::int64_t exponent = 0;
};

// The digits of `text` ("123.45e-6") as the reader hands them over: nonzero
// digits one at a time, zeros as runs, and past the kept digits a count.
Decimal decimal_of(std::string_view text)
{
    Decimal decimal;
    bool in_integer_part = true;
    std::size_t at = 0;
    for (; at < text.size() && text[at] != 'e'; ++at) {
        const char c = text[at];
        if (c == '.') {
            in_integer_part = false;
        } else if (decimal.number.truncated()) {
            decimal.number.add_dropped_digits(1, in_integer_part);
        } else if (c == '0') {
            decimal.number.add_zeros(1, in_integer_part);
        } else {
            decimal.number.add_nonzero_digit(static_cast<unsigned>(c - '0'), in_integer_part);
        }
    }
    if (at < text.size()) {
        decimal.exponent = std::strtoll(std::string(text.substr(at + 1)).c_str(), nullptr, 10);
    }
    return decimal;
}

// The conversion must agree with the C library's strtof, correctly rounded
// too, bit for bit, and say overflow exactly where strtof gives infinity.
void expect_as_strtof(const std::string& text)
{
    const Decimal decimal = decimal_of(text);
    const FloatConversion converted = decimal_to_float(decimal.number, decimal.exponent);
    const float expected = std::strtof(text.c_str(), nullptr);
    const bool overflow = std::isinf(expected);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(converted.magnitude),
              std::bit_cast<std::uint32_t>(overflow ? largest : expected))
        << text.substr(0, 160) << " gives " << converted.magnitude;
    EXPECT_EQ(converted.overflow, overflow) << text.substr(0, 160);
}

// The exact decimal expansion of a double, which every midpoint between two
// adjacent single-precision values is.
std::string exactly(double value)
{
    std::vector<char> text(1100);
    text.resize(static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%.767e", value)));
    return {text.begin(), text.end()};
}

TEST(DecimalToFloat, RoundsTheEdgesOfTheRangeAsStrtofDoes)
{
    const std::string far_past(200, '0');
    for (const std::string& text : std::vector<std::string>{
             "0",
             "000.000e99",
             "1",
             "0.1",
             "123456789",
             "3.4028235e38",
             "1e39",
             "1e38",
             "1e-46",
             "1e-45",
             "1e-38",
             "1.17549435e-38",  // the smallest normal value, and below it the largest subnormal
             "1.1754942e-38",
             // The midpoint above the largest value rounds to even, off the end;
             // just below it stays.
             "340282356779733661637539395458142568448",
             "340282356779733661637539395458142568447.99",
             // Half the smallest subnormal rounds to even, 0; a digit past it, up.
             "7."
             "00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e"
             "-46",
             "7."
             "00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625"
                 + far_past + "1e-46",
             // 1 + 2^-24, halfway to the next value: to even, down; any digit past the kept ones, up.
             "1.000000059604644775390625",
             "1.000000059604644775390625" + far_past + "1",
             "1.000000059604644775390624" + far_past + "9",
             // Zeros before the digits, after them, and in the exponent.
             "0.00000000000000000000000000000000000000000000000000001e53",
             "1" + far_past + "e-200",
             "100000000000000000000000000000000000000e-38",
         }) {
        expect_as_strtof(text);
    }
}

// Every value drawn, normal or subnormal, and the midpoints on either side
// of it: each exactly (a tie, to even), and the doubles next to it, which lie
// just below or just above.
TEST(DecimalToFloat, RoundsEveryMidpointAndWhatLiesBesideItAsStrtofDoes)
{
    std::mt19937 random(20270104);
    std::vector<std::uint32_t> drawn = {1, 0x007FFFFF, 0x00800000, 0x3F800000, 0x7F7FFFFF};
    for (int i = 0; i < 1000; ++i) {
        drawn.push_back(std::uniform_int_distribution<std::uint32_t>(0, 0x7F7FFFFF)(random));
        drawn.push_back(std::uniform_int_distribution<std::uint32_t>(1, 0x007FFFFF)(random));
    }
    for (const std::uint32_t bits : drawn) {
        const auto value = static_cast<double>(std::bit_cast<float>(bits));
        const double next =
            bits == 0x7F7FFFFF ? std::ldexp(1.0, 128) : static_cast<double>(std::bit_cast<float>(bits + 1));
        const double midpoint = (value + next) / 2;
        for (const double near : {value, midpoint, std::nextafter(midpoint, 0.0), std::nextafter(midpoint, next)}) {
            expect_as_strtof(exactly(near));
        }
        char shortest[32];
        std::snprintf(shortest, sizeof shortest, "%.9g", value);
        expect_as_strtof(shortest);
    }
}

}  // namespace
}  // namespace fivesum
