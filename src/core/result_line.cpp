/*
 * Formats a summary as one line, writing its two numbers with the same exponent width.
 */
#include "result_line.h"

#include <cstdlib>

#include "number_writer.h"

namespace fivesum {
namespace {

// Three exponent digits, or two when PRINTF_EXPONENT_DIGITS begins with
// "0", "1" or "2".
int minimum_exponent_digits_from_environment()
{
    const char* setting = std::getenv("PRINTF_EXPONENT_DIGITS");
    // Only the first character counts, so 10 also selects two digits; an empty setting selects
    // three.
    const bool two_digits = setting != nullptr && setting[0] >= '0' && setting[0] <= '2';
    return two_digits ? 2 : 3;
}

}  // namespace

ResultLine result_line(const Summary& summary)
{
    // Two numbers of at most 16 characters and 4 more make 36, within the capacity.
    ResultLine line;
    line.append(write_number(summary.mean, minimum_exponent_digits_from_environment()).view());
    line.append("+,-");
    line.append(write_number(summary.half_width, minimum_exponent_digits_from_environment()).view());
    line.append('\n');
    return line;
}

}  // namespace fivesum
