/*
 * Parses decimal numbers from a byte stream and converts each to the nearest float. A reading
 * skips white space, takes a sign, then digits with at most one point, then an exponent if one
 * follows, and passes the gathered digits to decimal_to_float. The scan works on whatever block
 * the stream has ready, so a number may run across blocks, and its progress lives outside the
 * callbacks that take_while calls. Once the input has closed, later readings return at once.
 */
#include "reading_input.h"

#include <algorithm>
#include <cstdint>

#include "byte_runs.h"
#include "decimal_number.h"
#include "decimal_to_float.h"

namespace fivesum {
namespace {

constexpr int end_of_input = -1;

bool is_digit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

// Hands the stream's bytes to `take`, which returns how many it took from the
// front; stops at the first byte not taken, which stays unread. Returns true
// if the input ended first.
template <class Take>
bool take_while(ByteStream& stream, Take take)
{
    // Taking a whole block says nothing about the next one, so the loop asks again until a byte is
    // refused or the stream is empty.
    for (;;) {
        const std::span<const unsigned char> bytes = stream.available();
        if (bytes.empty()) {
            return true;
        }
        const std::size_t taken = take(bytes);
        stream.consume(taken);
        if (taken < bytes.size()) {
            return false;
        }
    }
}

// Returned as an int so that the end of input differs from every byte value.
int peek(ByteStream& stream)
{
    const std::span<const unsigned char> bytes = stream.available();
    return bytes.empty() ? end_of_input : bytes.front();
}

bool take_sign(ByteStream& stream)
{
    const int byte = peek(stream);
    if (byte == '+' || byte == '-') {
        stream.consume(1);
    }
    return byte == '-';
}

// Exponents past this all mean overflow or underflow, as no input can hold
// enough digits to make up for them.
constexpr std::uint64_t exponent_limit = 1'000'000'000'000'000'000;

struct Exponent {
    std::int64_t value = 0;
    bool has_digits = false;
};

Exponent take_exponent_digits(ByteStream& stream)
{
    Exponent exponent;
    std::uint64_t magnitude = 0;
    const bool negative = take_sign(stream);
    take_while(stream, [&](std::span<const unsigned char> bytes) {
        std::size_t taken = 0;
        while (taken < bytes.size() && is_digit(bytes[taken])) {
            exponent.has_digits = true;
            // Leading zeros leave the magnitude at 0, so they are passed over as a run.
            if (magnitude == 0 && bytes[taken] == '0') {
                taken += zero_run(bytes.subspan(taken));
            } else if (magnitude == exponent_limit) {
                // At the limit further digits change nothing, but they must still be taken, or
                // they would be read as the next number.
                taken += digit_run(bytes.subspan(taken));
            } else {
                // The magnitude is below 10^18 here, so the product and digit stay below 10^19 and
                // fit 64 bits before the limit is applied.
                magnitude = std::min(magnitude * 10 + (bytes[taken] - '0'), exponent_limit);
                ++taken;
            }
        }
        return taken;
    });
    const auto value = static_cast<std::int64_t>(magnitude);
    exponent.value = negative ? -value : value;
    return exponent;
}

}  // namespace

void ReadingInput::read_into(float& reading)
{
    if (!open_) {
        return;
    }
    if (take_while(stream_, white_space_run)) {
        open_ = false;
        return;
    }

    const bool negative = take_sign(stream_);
    DecimalNumber number;
    bool has_digits = false;
    bool in_integer_part = true;
    bool ended = take_while(stream_, [&](std::span<const unsigned char> bytes) {
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            const unsigned char byte = bytes[taken];
            // Tested before the other digit cases, as add_nonzero_digit must not be called on a
            // truncated number.
            if (is_digit(byte) && number.truncated()) {
                // Zeros among them too: past the kept digits they only count.
                const std::size_t digits = digit_run(bytes.subspan(taken));
                number.add_dropped_digits(static_cast<std::int64_t>(digits), in_integer_part);
                taken += digits;
            } else if (byte == '0') {
                const std::size_t zeros = zero_run(bytes.subspan(taken));
                number.add_zeros(static_cast<std::int64_t>(zeros), in_integer_part);
                taken += zeros;
            } else if (is_digit(byte)) {
                number.add_nonzero_digit(static_cast<unsigned>(byte - '0'), in_integer_part);
                ++taken;
            } else if (byte == '.' && in_integer_part) {
                in_integer_part = false;
                ++taken;
                // Skips the line that records a digit, so a point alone does not make a number. A
                // second point ends the number: 1.2.3 reads as 1.2, and the next reading begins at
                // .3.
                continue;
            } else {
                break;
            }
            has_digits = true;
        }
        return taken;
    });

    // Counts as having digits from the start, so that a number without an exponent passes the
    // check below.
    Exponent exponent{0, true};
    const int next = peek(stream_);
    if (has_digits && (next == 'e' || next == 'E')) {
        // The letter is taken before it is known whether digits follow, so 1e is a failed reading,
        // not a 1 with the e left unread.
        stream_.consume(1);
        exponent = take_exponent_digits(stream_);
        // The digit scan stopped at the letter, so whether the input has ended must be asked again
        // after the exponent.
        ended = peek(stream_) == end_of_input;
    }

    if (!has_digits || !exponent.has_digits) {
        reading = 0.0F;
        open_ = false;
        return;
    }
    const FloatConversion conversion = decimal_to_float(number, exponent.value);
    reading = negative ? -conversion.magnitude : conversion.magnitude;
    // The number is stored even when the input closes here: an overflow leaves the largest finite
    // value with its sign.
    if (conversion.overflow || ended) {
        open_ = false;
    }
}

// The input "1 2 x 4" gives 1, 2, 0, 0, 0: the third reading fails and closes the input, so the 4
// is never reached.
Readings read_readings(ReadingInput& input)
{
    // Readings that store nothing stay at positive zero.
    Readings readings{};
    for (float& reading : readings) {
        input.read_into(reading);
    }
    return readings;
}

}  // namespace fivesum
