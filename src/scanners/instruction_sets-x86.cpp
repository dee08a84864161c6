#include <cpuid.h>

#include <array>

#include "instruction_sets.h"

namespace fivesum {
namespace {

// The processor has AVX2 and the system saves its registers: CPUID says so,
// and XCR0 has the SSE and AVX state enabled.
bool has_avx2()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) {
        return false;
    }
    unsigned xcr0 = 0;
    unsigned xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    constexpr unsigned sse_and_avx_state = 0x6;
    if ((xcr0 & sse_and_avx_state) != sse_and_avx_state) {
        return false;
    }
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0;
}

constexpr std::array sets{
    InstructionSet{"AVX2", has_avx2, &avx2_scanners},
    InstructionSet{"portable", runs_anywhere, &portable_scanners},
};

}  // namespace

std::span<const InstructionSet> instruction_sets()
{
    return sets;
}

}  // namespace fivesum
