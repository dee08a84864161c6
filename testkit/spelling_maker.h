#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>

namespace fivesum::testkit {

// Spellings of numbers in every form the grammar allows, among white space
// and now and then a stray byte, made from one seed so that a failure comes
// back the same. Values are aimed mostly at the single-precision range, and
// often right at a rounding midpoint, so that most of the five readings
// count; now and then a run is long enough to cross a block edge.
class SpellingMaker {
    // A midpoint between two single-precision values has at most this many
    // significant digits (2^-150 has 105, and 25 bits above it 113).
    static constexpr std::size_t longest_midpoint_digits = 113;

public:
    // `read_block`: the bytes the program reads at a time, which a long run crosses.
    SpellingMaker(std::uint64_t seed, std::size_t read_block) : random_(seed), read_block_(read_block) {}

    // One input of a few readings; `long_runs` tells whether a run in it is long.
    std::string input(bool& long_runs)
    {
        long_runs_ = false;
        std::string text = white_space();
        const int numbers = pick({3, 4, 5, 5, 5, 5, 5, 5, 6, 7});
        for (int i = 0; i < numbers; ++i) {
            std::string number = spelling();
            // A sign may start a number straight after the one before.
            if (i > 0 && (number[0] == '+' || number[0] == '-') && one_in(4)) {
                text += number;
            } else {
                text += (i == 0 ? "" : white_space(1)) + number;
            }
        }
        if (one_in(3)) {
            text += white_space(1);
        }
        if (one_in(3)) {
            const std::string strays = std::string("+-.eE") + '\0';
            const char stray = one_in(2) ? strays[below(strays.size())] : static_cast<char>(below(256));
            text.insert(below(text.size() + 1), 1, stray);
        }
        long_runs = long_runs_;
        return text;
    }

private:
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
    bool one_in(std::size_t n) { return below(n) == 0; }
    int pick(std::initializer_list<int> choices) { return choices.begin()[below(choices.size())]; }

    // Mostly short, sometimes hundreds, rarely past a read block.
    std::size_t run_length(std::size_t shortest)
    {
        if (one_in(200)) {
            long_runs_ = true;
            return read_block_ / 2 + below(read_block_);
        }
        return shortest + (one_in(10) ? below(600) : below(4));
    }

    std::string white_space(std::size_t shortest = 0)
    {
        std::string text(run_length(shortest), ' ');
        for (char& byte : text) {
            byte = " \t\n\v\f\r"[below(6)];
        }
        return text;
    }

    std::string digits(std::size_t count)
    {
        std::string text(count, '0');
        for (char& digit : text) {
            digit = static_cast<char>('0' + below(10));
        }
        return text;
    }

    // Significant digits, the first nonzero, and the power of ten of the first.
    struct Significand {
        std::string digits;  // empty for zero
        std::int64_t exponent = 0;
    };

    Significand significand()
    {
        switch (below(8)) {
        case 0:
            return {};
        case 1:
        case 2: {
            // Exactly between two neighbouring values, or just either side.
            Significand midpoint = midpoint_between_neighbours();
            if (one_in(3)) {
                // A digit past the zeros, often about where the longest midpoint would end.
                const std::size_t to_the_end = longest_midpoint_digits - midpoint.digits.size();
                const std::size_t zeros =
                    one_in(2) ? run_length(0) : to_the_end - std::min<std::size_t>(to_the_end, 1) + below(3);
                midpoint.digits += std::string(zeros, '0') + static_cast<char>('1' + below(9));
            } else if (one_in(2)) {
                midpoint.digits.back() = '4';  // every midpoint ends in 5
                midpoint.digits += std::string(run_length(1), '9');
            }
            return midpoint;
        }
        default: {
            const std::size_t count = one_in(4) ? run_length(10) : 1 + below(12);
            const auto exponent = static_cast<std::int64_t>(below(90)) - 48;  // from underflow to overflow
            return {static_cast<char>('1' + below(9)) + digits(count - 1), exponent};
        }
        }
    }

    Significand midpoint_between_neighbours()
    {
        const auto bits = static_cast<std::uint32_t>(below(0x7F7F'FFFF + 1));
        const float value = std::bit_cast<float>(bits);
        const int unit_exponent = bits < 0x0080'0000 ? -149 : std::ilogb(value) - 23;
        const double midpoint = static_cast<double>(value) + std::ldexp(0.5, unit_exponent);
        char text[160];
        std::snprintf(text, sizeof text, "%.120e", midpoint);  // exact: 25 bits need fewer digits
        std::string digits = std::string(1, text[0]) + std::string(text + 2, 120);
        digits.erase(digits.find_last_not_of('0') + 1);
        return {digits, std::strtoll(text + 123, nullptr, 10)};
    }

    std::string spelling()
    {
        std::string text = pick({0, 1, 2}) == 0 ? "" : one_in(2) ? "+" : "-";
        const Significand number = significand();
        const std::string& s = number.digits;
        // The digits before the point, and the zeros between the point and the first digit.
        std::size_t before = 0;
        std::size_t zeros_after_point = 0;
        bool with_exponent = one_in(2) || number.exponent < -60 || number.exponent > 60;
        if (!with_exponent && number.exponent >= 0) {
            before = static_cast<std::size_t>(number.exponent) + 1;
        } else if (!with_exponent) {
            zeros_after_point = static_cast<std::size_t>(-number.exponent - 1);
        } else if (one_in(2)) {
            before = below((one_in(2) ? std::min<std::size_t>(s.size(), 40) : s.size()) + 1);
        } else {
            zeros_after_point = run_length(0);
        }
        std::string integer = one_in(4) ? std::string(run_length(0), '0') : "";
        integer += s.substr(0, before);
        if (before > s.size()) {
            integer.append(before - s.size(), '0');
        }
        std::string fraction = before == 0 ? std::string(zeros_after_point, '0') : "";
        fraction += s.substr(std::min(before, s.size()));
        if (one_in(4)) {
            fraction.append(run_length(0), '0');
        }
        if (integer.empty() && fraction.empty()) {
            integer = "0";
        }
        text += integer;
        if (!fraction.empty() || integer.empty() || one_in(4)) {
            text += '.' + fraction;
        }
        if (s.empty() && one_in(2)) {
            with_exponent = true;
        }
        if (with_exponent) {
            // The first digit stands at 10^(before - 1), or 10^-(zeros + 1).
            const std::int64_t shown =
                before > 0 ? static_cast<std::int64_t>(before) - 1 : -static_cast<std::int64_t>(zeros_after_point) - 1;
            text += exponent(s.empty() ? static_cast<std::int64_t>(below(100)) - 50 : number.exponent - shown);
        }
        return text;
    }

    std::string exponent(std::int64_t value)
    {
        std::string text = one_in(2) ? "e" : "E";
        if (value < 0) {
            text += '-';
        } else if (one_in(2)) {
            text += '+';
        }
        if (one_in(6)) {
            text.append(run_length(1), '0');
        }
        if (one_in(20)) {
            // Beyond any exponent a value could make up for, in either direction.
            return text + static_cast<char>('1' + below(9)) + digits(18 + below(30));
        }
        return text + std::to_string(value < 0 ? -value : value);
    }

    std::mt19937_64 random_;
    std::size_t read_block_;
    bool long_runs_ = false;
};

}  // namespace fivesum::testkit
