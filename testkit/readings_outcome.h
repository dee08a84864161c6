#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "readings.h"

namespace fivesum::testkit {

// What the five readings made of some bytes, by either route.
struct ReadingsOutcome {
    Readings readings{};
    bool open_after = false;   // whether a sixth reading could still take bytes
    std::size_t consumed = 0;  // the bytes the readings used up; the rest stays for whoever reads next

    // Bit for bit: -0 is not +0.
    friend bool operator==(const ReadingsOutcome& a, const ReadingsOutcome& b)
    {
        return std::bit_cast<std::array<std::uint32_t, 5>>(a.readings)
            == std::bit_cast<std::array<std::uint32_t, 5>>(b.readings)
            && a.open_after == b.open_after && a.consumed == b.consumed;
    }
};

inline std::string described(const ReadingsOutcome& outcome)
{
    std::string text;
    for (const float reading : outcome.readings) {
        char number[32];
        std::snprintf(number, sizeof number, "%a ", static_cast<double>(reading));
        text += number;
    }
    return text + (outcome.open_after ? "open" : "closed") + ", " + std::to_string(outcome.consumed) + " bytes used";
}

inline void PrintTo(const ReadingsOutcome& outcome, std::ostream* out)
{
    *out << described(outcome);
}

}  // namespace fivesum::testkit
