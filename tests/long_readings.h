#pragma once

// Readings that hold a run of a mebibyte, one for each kind of run the
// reader measures a block at a time, each with a short spelling of the same
// five numbers. Read from a file, each run fills eight whole reads, so a
// scanner meets the end of the program's buffer in the middle of it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fivesum::test_support {

inline std::string repeated(std::string_view unit, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes) {
        text += unit;
    }
    text.resize(bytes);
    return text;
}

struct LongReading {
    const char* name;
    std::string input;
    std::string equivalent;  // read as the same five numbers
};

inline const std::vector<LongReading>& long_readings()
{
    constexpr std::size_t run = 8 * 128 * 1024;
    static const std::vector<LongReading> readings = {
        {"spaces", repeated(" ", run) + "1 2 3 4 5", "1 2 3 4 5"},
        {"mixed white space", repeated("\n\t", run) + "1 2 3 4 5", "1 2 3 4 5"},
        {"digits past the kept ones", "0." + repeated("9", run) + " 2 3 4 5", "1 2 3 4 5"},
        {"leading zeros", repeated("0", run) + "1 2 3 4 5", "1 2 3 4 5"},
        {"fraction zeros", "1." + repeated("0", run) + " 2 3 4 5", "1 2 3 4 5"},
        {"exponent digits past its limit", "1e-" + repeated("7", run) + " 2 3 4 5", "0 2 3 4 5"},
        {"exponent zeros", "1e" + repeated("0", run) + "1 2 3 4 5", "10 2 3 4 5"},
    };
    return readings;
}

}  // namespace fivesum::test_support
