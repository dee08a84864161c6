/*
 * Picks the scanners for a span by its length, then by processor.
 */
#include "byte_runs.h"

namespace fivesum {

const Scanners& scanners_for(std::size_t size)
{
    if (size < scan_block) {
        return portable_scanners;
    }
    // Initialised once, even if threads race here, so later calls skip the search.
    static const Scanners* const fastest = [] {
        for (const InstructionSet& set : instruction_sets()) {
            if (set.usable()) {
                return set.scanners;
            }
        }
        return &portable_scanners;
    }();
    return *fastest;
}

}  // namespace fivesum
