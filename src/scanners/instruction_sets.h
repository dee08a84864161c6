#pragma once

#include <span>

#include "byte_runs.h"

// The choice behind the runs, for the scanners' own files and their tests:
// the scanners compiled for each instruction set, and which processors run
// them.
namespace fivesum {

// The scanners compiled for one instruction set, which the processors that
// `usable` accepts run.
struct InstructionSet {
    const char* name;
    bool (*usable)();
    const Scanners* scanners;
};

// Every instruction set the program has the scanners for, the fastest
// first; the last one runs on any processor. instruction_sets-x86.cpp on
// x86, instruction_sets-non_x86.cpp on every other processor.
std::span<const InstructionSet> instruction_sets();

// The scanners compiled for any processor of the target, in every build
// (scanners-portable.cpp), and on x86 for AVX2 (scanners-avx2.cpp).
extern const Scanners portable_scanners;
extern const Scanners avx2_scanners;
bool runs_anywhere();

}  // namespace fivesum
