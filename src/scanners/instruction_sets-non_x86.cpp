/*
 * Lists the portable scanners alone, so scanners_for settles on them without calling
 * runs_anywhere.
 */
#include <array>

#include "instruction_sets.h"

namespace fivesum {
namespace {

constexpr std::array sets{InstructionSet{"portable", runs_anywhere, &portable_scanners}};

}  // namespace

std::span<const InstructionSet> instruction_sets()
{
    return sets;
}

}  // namespace fivesum
