#pragma once

#include "fixed_text.h"

namespace fivesum {

using NumberText = FixedText<16>;  // "-1.23456e+038" is the longest

// `value` in general notation with six significant digits, rounded from its
// exact value with ties to even, like printf's "%.6g" but with an exponent
// of at least `minimum_exponent_digits` digits, and the same on every
// platform and in every locale.
NumberText write_number(float value, int minimum_exponent_digits);

}  // namespace fivesum
