#pragma once

#include <cstdint>

#include "decimal_number.h"

namespace fivesum {

struct FloatConversion {
    float magnitude;
    bool overflow;  // the number would round to infinity; magnitude is then the largest finite value
};

// The magnitude of `number` times 10^`exponent`, correctly rounded to single
// precision (nearest, ties to even), subnormals included.
FloatConversion decimal_to_float(const DecimalNumber& number, std::int64_t exponent);

}  // namespace fivesum
