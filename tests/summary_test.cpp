#include "summary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "byte_sources.h"
#include "c_library_numbers.h"
#include "readings.h"
#include "result_line_cases.h"

namespace fivesum {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Every line of the shared table, with the readings taken and the line
// printed by the C library, so that the summary is the only part of the
// program on the way. The rows that set the exponent's width are the line's.
TEST(Summary, GivesEveryLineOfTheTableByTheCLibrarysReadingsAndPrinting)
{
    for (const test_support::ResultLineCase& row : test_support::result_line_cases()) {
        if (row.exponent_digits == nullptr) {
            const Readings readings = testkit::read_with_strtof(testkit::bytes_of(row.input)).readings;
            EXPECT_EQ(testkit::printed_result_line(summarise(readings)), row.expected + "\n") << row.input;
        }
    }
}

struct SummaryCase {
    Readings readings;
    Summary expected;
};

// Bit for bit, where six digits do not tell.
TEST(Summary, IsRoundedAtEveryStepAsItsOwnType)
{
    const SummaryCase cases[] = {
        {{1, 2, 3, 4, 5}, {3, 4.39556599F}},
        // 2.78 times the deviation in double precision, then rounded:
        // 76.3007431 if multiplied in single precision.
        {{2, 41, 78, 51, 36}, {41.6F, 76.3007507F}},
        // A sum that starts from +0 would lose the sign.
        {{-0.0F, -0.0F, -0.0F, -0.0F, -0.0F}, {-0.0F, 0}},
        {{3e38F, 3e38F, 1, 1, 1}, {infinity, infinity}},
        {{3.4028235e38F, -3.4028235e38F, 5, 5, 5}, {3, infinity}},
    };
    for (const SummaryCase& row : cases) {
        const Summary summary = summarise(row.readings);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(summary.mean), std::bit_cast<std::uint32_t>(row.expected.mean))
            << "mean " << summary.mean << " of " << testing::PrintToString(row.readings);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(summary.half_width),
                  std::bit_cast<std::uint32_t>(row.expected.half_width))
            << "half-width " << summary.half_width << " of " << testing::PrintToString(row.readings);
    }
}

}  // namespace
}  // namespace fivesum
