/*
 * Checks the text that write_number makes of a float, character for character, against a table of
 * expected spellings. Each row goes through it twice, with 3 and then 2 as the second argument,
 * and the results must match the row's two strings. The rows cover signs, infinities, rounding,
 * the change between fixed and exponent notation, and the ends of float's range.
 */
#include "number_writer.h"

#include <gtest/gtest.h>

#include <ios>
#include <limits>
#include <string>

namespace fivesum {
namespace {

// The two strings differ only where an exponent is written: 1e6F gives "1e+006" and "1e+06", while
// 0.5F gives "0.5" for both.
struct WritingCase {
    float value;
    std::string three_digit_exponent;
    std::string two_digit_exponent;
};

constexpr float infinity = std::numeric_limits<float>::infinity();

TEST(NumberWriter, WritesSixSignificantDigitsWithEitherExponentWidth)
{
    // Whole numbers without a suffix must be exact as floats, or the braces reject them as
    // narrowing. 1234565 is, and lies halfway between 1.23456e6 and 1.23457e6, so the even 6
    // stays.
    const WritingCase cases[] = {
        {3, "3", "3"},
        {0.5F, "0.5", "0.5"},
        {4.39557123F, "4.39557", "4.39557"},
        {-3, "-3", "-3"},
        {0.0F, "0", "0"},
        {-0.0F, "-0", "-0"},
        {infinity, "inf", "inf"},
        {-infinity, "-inf", "-inf"},
        // Ties go to the even digit; rounding starts from the exact value.
        {1234565, "1.23456e+006", "1.23456e+06"},
        {1024.125F, "1024.12", "1024.12"},
        {1024.375F, "1024.38", "1024.38"},
        {123456.5F, "123456", "123456"},
        {123457.5F, "123458", "123458"},
        {99999.953125F, "100000", "100000"},
        // Fixed notation from 10^-4 to 10^5, decided after rounding.
        {100000, "100000", "100000"},
        {999995, "999995", "999995"},
        {999999.4375F, "999999", "999999"},
        {999999.5F, "1e+006", "1e+06"},
        {1e6F, "1e+006", "1e+06"},
        {0.0001F, "0.0001", "0.0001"},
        {0x1.a36e2cp-14F, "0.0001", "0.0001"},  // 9.99999902e-05 rounds up into fixed notation
        {9.99999e-5F, "9.99999e-005", "9.99999e-05"},
        {0.00012345678F, "0.000123457", "0.000123457"},
        {1e-5F, "1e-005", "1e-05"},
        {-1e-5F, "-1e-005", "-1e-05"},
        // The ends of the range.
        {std::numeric_limits<float>::max(), "3.40282e+038", "3.40282e+38"},
        {6.80565e37F, "6.80565e+037", "6.80565e+37"},
        {std::numeric_limits<float>::min(), "1.17549e-038", "1.17549e-38"},
        {1e-40F, "9.99995e-041", "9.99995e-41"},
        {std::numeric_limits<float>::denorm_min(), "1.4013e-045", "1.4013e-45"},
        {1e15F, "1e+015", "1e+15"},
    };
    for (const WritingCase& row : cases) {
        // A failure shows the value in hexadecimal, since a stream's default six digits would
        // print 99999.953125F and 100000 alike.
        EXPECT_EQ(write_number(row.value, 3).view(), row.three_digit_exponent) << std::hexfloat << row.value;
        EXPECT_EQ(write_number(row.value, 2).view(), row.two_digit_exponent) << std::hexfloat << row.value;
    }
}

}  // namespace
}  // namespace fivesum
