// The scanners compiled for any processor of the target.
#include "instruction_sets.h"
#include "scanners.h"

namespace fivesum {

extern const Scanners portable_scanners{scan::white_space_run<scan::white_space_block>, scan::digit_run,
                                        scan::zero_run};

bool runs_anywhere()
{
    return true;
}

}  // namespace fivesum
