#pragma once

#include <cstddef>
#include <span>

// How many bytes from the front of a span belong to one class: white space,
// digits, zeros. A reading may hold gigabytes of one kind of byte, so these
// go a block at a time, in code built for the instruction sets this
// processor runs, chosen the first time a span holds a whole block.
namespace fivesum {

inline constexpr std::size_t scan_block = 512;

// Each returns how many of the `size` bytes at `bytes` belong to its class,
// counted from the front.
struct Scanners {
    std::size_t (*white_space)(const unsigned char* bytes, std::size_t size);
    std::size_t (*digits)(const unsigned char* bytes, std::size_t size);
    std::size_t (*zeros)(const unsigned char* bytes, std::size_t size);
};

// The scanners for a span of `size` bytes. Shorter spans than a block are
// gone through byte by byte whatever the build, and asking the processor
// (CPUID, which a virtual machine may trap, at tens of microseconds) would
// cost more than five short numbers take to read.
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
