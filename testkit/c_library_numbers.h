#pragma once

// A second route from bytes to readings and from values to text, through the
// C library (strtof, snprintf) and a scanner of its own for the number
// grammar, sharing nothing with the program's reader and writer.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "readings_outcome.h"
#include "summary.h"

namespace fivesum::testkit {

namespace c_library_detail {

inline bool is_space(unsigned char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

inline bool is_digit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

}  // namespace c_library_detail

// The five readings of `input`: the scanner finds where each number ends
// and strtof converts the text it took, in the C locale. A reading that
// fails stores +0 and closes the input; one that overflows keeps the largest
// finite value of its sign and closes it too. Where strtof does not take the
// whole of what the scanner took, this route is wrong: it throws.
inline ReadingsOutcome read_with_strtof(std::span<const unsigned char> input)
{
    using c_library_detail::is_digit;
    using c_library_detail::is_space;
    ReadingsOutcome result;
    std::size_t at = 0;
    bool open = true;
    const auto more = [&] { return at < input.size(); };
    for (float& reading : result.readings) {
        while (open && more() && is_space(input[at])) {
            ++at;
        }
        if (!open || !more()) {
            open = false;
            continue;
        }
        const std::size_t start = at;
        if (input[at] == '+' || input[at] == '-') {
            ++at;
        }
        bool digits = false;
        for (bool point = false; more(); ++at) {
            if (is_digit(input[at])) {
                digits = true;
            } else if (input[at] == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        bool exponent_digits = true;
        if (digits && more() && (input[at] == 'e' || input[at] == 'E')) {
            ++at;
            if (more() && (input[at] == '+' || input[at] == '-')) {
                ++at;
            }
            exponent_digits = false;
            for (; more() && is_digit(input[at]); ++at) {
                exponent_digits = true;
            }
        }
        if (!digits || !exponent_digits) {
            reading = 0.0F;
            open = false;
            continue;
        }
        const std::string text(reinterpret_cast<const char*>(input.data() + start), at - start);
        char* end = nullptr;
        reading = std::strtof(text.c_str(), &end);
        if (end != text.c_str() + text.size()) {
            throw std::logic_error("strtof stopped short in \"" + text.substr(0, 80) + "\"");
        }
        if (std::isinf(reading)) {
            reading = std::copysign(std::numeric_limits<float>::max(), reading);
            open = false;
        }
        open = open && more();
    }
    result.open_after = open;
    result.consumed = at;
    return result;
}

// printf's "%.6g" of a value, with its exponent widened to a chosen number
// of digits (the C library writes at least two).
class PrintedNumber {
public:
    explicit PrintedNumber(float value)
        : length_(static_cast<std::size_t>(
            std::snprintf(printed_.data(), printed_.size(), "%.6g", static_cast<double>(value))))
    {
    }

    std::string_view with_exponent_digits(int digits)
    {
        const void* e = std::memchr(printed_.data(), 'e', length_);
        if (e == nullptr) {
            return {printed_.data(), length_};
        }
        const auto digits_at = static_cast<std::size_t>(static_cast<const char*>(e) - printed_.data()) + 2;  // "e+"
        const std::size_t given = length_ - digits_at;
        const std::size_t wanted = static_cast<std::size_t>(digits);
        const std::size_t added = given < wanted ? wanted - given : 0;
        std::memcpy(widened_.data(), printed_.data(), digits_at);
        std::memset(widened_.data() + digits_at, '0', added);
        std::memcpy(widened_.data() + digits_at + added, printed_.data() + digits_at, given);
        return {widened_.data(), length_ + added};
    }

private:
    std::array<char, 32> printed_{};
    std::size_t length_;
    std::array<char, 32> widened_{};
};

// The result line for `summary` as printf would write it, three exponent digits.
inline std::string printed_result_line(const Summary& summary)
{
    return std::string(PrintedNumber(summary.mean).with_exponent_digits(3)) + "+,-"
        + std::string(PrintedNumber(summary.half_width).with_exponent_digits(3)) + "\n";
}

}  // namespace fivesum::testkit
