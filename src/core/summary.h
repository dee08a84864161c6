#pragma once

#include "readings.h"

namespace fivesum {

struct Summary {
    float mean;
    float half_width;  // 2.78 times the sample standard deviation
};

// Every step in single precision and in the readings' order, so that the
// result is the same bit for bit wherever this compiles (a compiler that
// would keep excess precision is refused); only the scaling by 2.78 passes
// through double precision.
Summary summarise(const Readings& readings);

}  // namespace fivesum
