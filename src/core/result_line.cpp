#include "result_line.h"

#include "number_writer.h"

namespace fivesum {

ResultLine result_line(const Summary& summary)
{
    ResultLine line;
    line.append(write_number(summary.mean, minimum_exponent_digits_from_environment()).view());
    line.append("+,-");
    line.append(write_number(summary.half_width, minimum_exponent_digits_from_environment()).view());
    line.append('\n');
    return line;
}

}  // namespace fivesum
