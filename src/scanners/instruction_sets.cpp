#include "instruction_sets.h"

#include "byte_runs.h"

// The choice among the sets, shared by every processor family.
namespace fivesum {

const Scanners& scanners_for(std::size_t size)
{
    if (size < scan_block) {
        return portable_scanners;
    }
    static const Scanners* const fastest = [] {
        const std::span<const InstructionSet> sets = instruction_sets();
        for (const InstructionSet& set : sets.first(sets.size() - 1)) {
            if (set.usable()) {
                return set.scanners;
            }
        }
        return sets.back().scanners;  // runs on any processor
    }();
    return *fastest;
}

}  // namespace fivesum
