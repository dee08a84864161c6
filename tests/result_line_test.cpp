/*
 * Checks the text of result_line in two ways: against testkit::printed_result_line for thousands
 * of summaries, and against fixed lines for settings of PRINTF_EXPONENT_DIGITS. That variable
 * belongs to the whole process, so the first test clears it before comparing and the second clears
 * it when done.
 */
#include "result_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "c_library_numbers.h"

namespace fivesum {
namespace {

// As printf writes "%.6g+,-%.6g\n" with three exponent digits, for the
// edges of each printed form and for values drawn from every bit pattern.
TEST(ResultLine, IsWhatPrintfWritesForEveryKindOfValue)
{
    ::unsetenv("PRINTF_EXPONENT_DIGITS");
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // 999999.5F ties at six digits and rounds up to 1e+006, while 100000 stays plain; 1e-5F takes
    // an exponent, 1e-4F prints as 0.0001.
    std::vector<Summary> summaries = {
        {0, 0},
        {-0.0F, 0},
        {3, 4.39556599F},
        {-3, infinity},
        {infinity, infinity},
        {999999.5F, 100000},
        {1e-5F, 1e-4F},
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()},
    };
    // A fixed seed repeats the same draws, so a failure can be reproduced.
    std::mt19937 random(20270104);
    std::uniform_int_distribution<std::uint32_t> bits;
    while (summaries.size() < 5000) {
        // The shift clears the sign bit, so a half width is never negative: 0xBF800000 (-1)
        // becomes 0x5FC00000.
        const Summary drawn = {std::bit_cast<float>(bits(random)), std::bit_cast<float>(bits(random) >> 1)};
        // Infinities stay in; a NaN is dropped and drawn again.
        if (!std::isnan(drawn.mean) && !std::isnan(drawn.half_width)) {
            summaries.push_back(drawn);
        }
    }
    for (const Summary& summary : summaries) {
        EXPECT_EQ(result_line(summary).view(), testkit::printed_result_line(summary))
            << summary.mean << " " << summary.half_width;
    }
}

// PRINTF_EXPONENT_DIGITS: two digits where it begins with 0, 1 or 2, else three.
TEST(ResultLine, WritesTwoExponentDigitsWhereTheSettingBeginsWithZeroToTwo)
{
    struct Setting {
        const char* value;
        const char* line;
    };
    // "/" and "3" are the characters just outside the range 0 to 2.
    for (const Setting setting : {
             Setting{nullptr, "1e+006+,-1e-005\n"},
             Setting{"", "1e+006+,-1e-005\n"},
             Setting{"/", "1e+006+,-1e-005\n"},
             Setting{"0", "1e+06+,-1e-05\n"},
             Setting{"1", "1e+06+,-1e-05\n"},
             Setting{"2x", "1e+06+,-1e-05\n"},
             Setting{"3", "1e+006+,-1e-005\n"},
             Setting{"9", "1e+006+,-1e-005\n"},
         }) {
        // A null value means unset, which is distinct from the empty string.
        if (setting.value == nullptr) {
            ::unsetenv("PRINTF_EXPONENT_DIGITS");
        } else {
            ::setenv("PRINTF_EXPONENT_DIGITS", setting.value, 1);
        }
        EXPECT_EQ(result_line({1e6F, 1e-5F}).view(), setting.line)
            << "PRINTF_EXPONENT_DIGITS=" << (setting.value == nullptr ? "(unset)" : setting.value);
    }
    ::unsetenv("PRINTF_EXPONENT_DIGITS");
}

}  // namespace
}  // namespace fivesum
