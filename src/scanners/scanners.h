#pragma once

#include <cstddef>

#include "byte_runs.h"

// The scanners' code, compiled once for each instruction set the build
// offers. Everything here has internal linkage and calls nothing from a
// library, so that each compilation keeps its own copy: the linker must not
// swap a copy built for one processor into another's place.
//
// Runs are measured a block at a time with no branch inside the block: each
// byte gets a distance from its class, folded together with max, which
// compilers turn into vector code. Only the block where the run ends is then
// gone through byte by byte.

namespace fivesum {
namespace {
namespace scan {

// Whether every byte of the block at `block` is within `limit` of the class.
template <unsigned char limit, class Distance>
bool folds_within(const unsigned char* block, Distance distance)
{
    // Two folds, one for each half, keep twice as many vector operations in
    // flight as one would.
    constexpr std::size_t half = scan_block / 2;
    unsigned char front = 0;
    unsigned char back = 0;
    for (std::size_t i = 0; i < half; ++i) {
        const unsigned char front_distance = distance(block[i]);
        const unsigned char back_distance = distance(block[half + i]);
        front = front_distance > front ? front_distance : front;
        back = back_distance > back ? back_distance : back;
    }
    return front <= limit && back <= limit;
}

// How many bytes from the front are within `limit` of the class, a block at
// a time as `whole_block` tests them.
template <unsigned char limit, class Distance, class WholeBlock>
std::size_t run_length(const unsigned char* bytes, std::size_t size, Distance distance, WholeBlock whole_block)
{
    std::size_t length = 0;
    while (length + scan_block <= size && whole_block(bytes + length)) {
        length += scan_block;
    }
    // Less than a block left: the block that ends with the last byte, which
    // overlaps bytes already measured, saves going through them one by one.
    if (length + scan_block > size && length < size && size >= scan_block && whole_block(bytes + size - scan_block)) {
        return size;
    }
    for (; length < size && distance(bytes[length]) <= limit; ++length) {
    }
    return length;
}

template <unsigned char limit, class Distance>
std::size_t run_length(const unsigned char* bytes, std::size_t size, Distance distance)
{
    return run_length<limit>(bytes, size, distance,
                             [&](const unsigned char* block) { return folds_within<limit>(block, distance); });
}

// ' ' and '\t' '\n' '\v' '\f' '\r', as in the C locale: 0 to 4 exactly for
// the six bytes: '\t' to '\r' less '\t' (the bytes below wrap round), and ' '
// masked to 0. Written with a mask because g++ leaves a ?: here unvectorised,
// and on the difference so that it loads each block once.
constexpr auto white_space_distance = [](unsigned char byte) {
    const auto past_tab = static_cast<unsigned char>(byte - '\t');
    return static_cast<unsigned char>(past_tab & -static_cast<int>(past_tab != ' ' - '\t'));
};

inline bool white_space_block(const unsigned char* block)
{
    return folds_within<4>(block, white_space_distance);
}

// With the test for a whole block of white space that suits the processor.
template <bool (*whole_white_space_block)(const unsigned char*)>
std::size_t white_space_run(const unsigned char* bytes, std::size_t size)
{
    // Plain spaces, the commonest padding, take half the work a byte of the
    // full test, which takes over where they end.
    const std::size_t spaces =
        run_length<0>(bytes, size, [](unsigned char byte) { return static_cast<unsigned char>(byte ^ ' '); });
    return spaces + run_length<4>(bytes + spaces, size - spaces, white_space_distance, whole_white_space_block);
}

std::size_t digit_run(const unsigned char* bytes, std::size_t size)
{
    return run_length<9>(bytes, size, [](unsigned char byte) { return static_cast<unsigned char>(byte - '0'); });
}

std::size_t zero_run(const unsigned char* bytes, std::size_t size)
{
    return run_length<0>(bytes, size, [](unsigned char byte) { return static_cast<unsigned char>(byte ^ '0'); });
}

}  // namespace scan

}  // namespace
}  // namespace fivesum
