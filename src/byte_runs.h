#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

namespace fivesum {

// A reading may hold gigabytes of one kind of byte, so runs are measured a
// block at a time with no branch inside the block: each byte gets a distance
// from its class, folded together with max, which compilers turn into vector
// code. Only the block where the run ends is then gone through byte by byte.
inline constexpr std::size_t scan_block = 512;

template <unsigned char limit, class Distance>
std::size_t run_length(std::span<const unsigned char> bytes, Distance distance)
{
    const auto whole_block_in_class = [&](std::size_t start) {
        // Two folds, one for each half, keep twice as many vector operations
        // in flight as one would.
        const unsigned char* block = bytes.data() + start;
        constexpr std::size_t half = scan_block / 2;
        unsigned char front = 0;
        unsigned char back = 0;
        for (std::size_t i = 0; i < half; ++i) {
            front = std::max(front, distance(block[i]));
            back = std::max(back, distance(block[half + i]));
        }
        return std::max(front, back) <= limit;
    };
    std::size_t length = 0;
    while (length + scan_block <= bytes.size() && whole_block_in_class(length)) {
        length += scan_block;
    }
    // Less than a block left: the block that ends with the last byte, which
    // overlaps bytes already measured, saves going through them one by one.
    if (length + scan_block > bytes.size() && length < bytes.size() && bytes.size() >= scan_block
        && whole_block_in_class(bytes.size() - scan_block)) {
        return bytes.size();
    }
    for (; length < bytes.size() && distance(bytes[length]) <= limit; ++length) {
    }
    return length;
}

// ' ' and '\t' '\n' '\v' '\f' '\r', as in the C locale.
inline std::size_t white_space_run(std::span<const unsigned char> bytes)
{
    // Plain spaces, the commonest padding, take half the work a byte of the
    // full test, which takes over where they end.
    const std::size_t spaces =
        run_length<0>(bytes, [](unsigned char byte) { return static_cast<unsigned char>(byte ^ ' '); });
    // 0 to 4 exactly for the six bytes: '\t' to '\r' less '\t' (the bytes
    // below wrap round), and ' ' masked to 0. Written with a mask because g++
    // leaves a ?: here unvectorised, and on the difference so that it loads
    // each block once.
    return spaces + run_length<4>(bytes.subspan(spaces), [](unsigned char byte) {
               const auto past_tab = static_cast<unsigned char>(byte - '\t');
               return static_cast<unsigned char>(past_tab & -static_cast<int>(past_tab != ' ' - '\t'));
           });
}

inline std::size_t digit_run(std::span<const unsigned char> bytes)
{
    return run_length<9>(bytes, [](unsigned char byte) { return static_cast<unsigned char>(byte - '0'); });
}

inline std::size_t zero_run(std::span<const unsigned char> bytes)
{
    return run_length<0>(bytes, [](unsigned char byte) { return static_cast<unsigned char>(byte ^ '0'); });
}

}  // namespace fivesum
