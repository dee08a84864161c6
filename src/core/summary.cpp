#include "summary.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

// Each operation below must round to its own type. A compiler that keeps
// intermediates wider (the x87 unit of 32-bit x86 does) prints other numbers,
// so such a build is refused rather than made.
static_assert(FLT_EVAL_METHOD == 0,
              "float and double arithmetic would be evaluated in excess precision (FLT_EVAL_METHOD is not 0), "
              "which changes the result; on 32-bit x86 compile with -msse2 -mfpmath=sse");

namespace fivesum {
namespace {

constexpr float count = 5.0F;
constexpr float degrees_of_freedom = 4.0F;
constexpr double t_factor = 2.78;  // Student's t at 95 % for four degrees of freedom, to three digits

}  // namespace

Summary summarise(const Readings& readings)
{
    // The sum starts from the first reading, not from +0, which would turn
    // a sum of negative zeros positive.
    float sum = readings[0];
    for (std::size_t i = 1; i < readings.size(); ++i) {
        sum += readings[i];
    }
    const float mean = sum / count;

    const auto squared_deviation = [mean](float reading) {
        const float deviation = reading - mean;
        return deviation * deviation;
    };
    float sum_of_squares = squared_deviation(readings[0]);
    for (std::size_t i = 1; i < readings.size(); ++i) {
        sum_of_squares += squared_deviation(readings[i]);
    }
    const float spread = std::sqrt(sum_of_squares / degrees_of_freedom);

    // Rounded to double first, then to single: both roundings are part of the result.
    const double half_width = static_cast<double>(spread) * t_factor;
    return {mean, static_cast<float>(half_width)};
}

}  // namespace fivesum
