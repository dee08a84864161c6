#pragma once

#include <array>

namespace fivesum {

// What the program reads and summarises: five numbers, in their order.
using Readings = std::array<float, 5>;

}  // namespace fivesum
