#pragma once

#include "fixed_text.h"
#include "summary.h"

namespace fivesum {

using ResultLine = FixedText<40>;

// "mean+,-half-width" and a line feed.
ResultLine result_line(const Summary& summary);

}  // namespace fivesum
