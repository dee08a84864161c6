#pragma once

#include <cstddef>
#include <span>

namespace fivesum {

// Each returns how many of the `size` bytes at `bytes` belong to its class,
// counted from the front.
struct Scanners {
    std::size_t (*white_space)(const unsigned char* bytes, std::size_t size);
    std::size_t (*digits)(const unsigned char* bytes, std::size_t size);
    std::size_t (*zeros)(const unsigned char* bytes, std::size_t size);
};

// A reading may hold gigabytes of one kind of byte, so runs are measured a
// block at a time with no branch inside the block: each byte gets a distance
// from its class, folded together with max, which compilers turn into vector
// code. Only the block where the run ends is then gone through byte by byte.
inline constexpr std::size_t scan_block = 512;

// The scanners compiled for one instruction set, which the processors that
// `usable` accepts run.
struct InstructionSet {
    const char* name;
    bool (*usable)();
    const Scanners* scanners;
};

// The scanners as compiled for any processor (scanners-portable.cpp).
extern const Scanners portable_scanners;
bool runs_anywhere();

// Every instruction set the program has the scanners for, the fastest
// first; the last one runs on any processor.
std::span<const InstructionSet> instruction_sets();

// The scanners for a span of `size` bytes: the fastest this processor runs,
// asked for the first time a span holds a whole block. Shorter spans are
// gone through byte by byte whatever the build, and asking (CPUID, which a
// virtual machine may trap, at tens of microseconds) would cost more than
// five short numbers take to read.
const Scanners& scanners_for(std::size_t size);

inline std::size_t white_space_run(std::span<const unsigned char> bytes)
{
    return scanners_for(bytes.size()).white_space(bytes.data(), bytes.size());
}

inline std::size_t digit_run(std::span<const unsigned char> bytes)
{
    return scanners_for(bytes.size()).digits(bytes.data(), bytes.size());
}

inline std::size_t zero_run(std::span<const unsigned char> bytes)
{
    return scanners_for(bytes.size()).zeros(bytes.data(), bytes.size());
}

}  // namespace fivesum
