#include "reading_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "decimal_number.h"
#include "decimal_to_float.h"

namespace fivesum {
namespace {

constexpr int end_of_input = -1;

bool is_white_space(unsigned char byte)
{
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}

bool is_digit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

// A number may be gigabytes of digits, so runs of them are measured eight
// bytes at a time.
std::uint64_t load_word(const unsigned char* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::uint64_t every_byte(unsigned char byte)
{
    return 0x0101010101010101ULL * byte;
}

std::size_t zero_run(std::span<const unsigned char> bytes)
{
    // Long runs go a block at a time through memcmp, which the C library does
    // with the widest vector instructions the processor has, so that scanning
    // costs little next to reading the bytes in.
    static constexpr std::array<unsigned char, 256> zeros = [] {
        std::array<unsigned char, 256> block{};
        block.fill('0');
        return block;
    }();
    std::size_t length = 0;
    for (; length + zeros.size() <= bytes.size() && std::memcmp(bytes.data() + length, zeros.data(), zeros.size()) == 0;
         length += zeros.size()) {
    }
    for (; length + 8 <= bytes.size() && load_word(bytes.data() + length) == every_byte('0'); length += 8) {
    }
    for (; length < bytes.size() && bytes[length] == '0'; ++length) {
    }
    return length;
}

std::size_t digit_run(std::span<const unsigned char> bytes)
{
    constexpr std::uint64_t high_nibbles = every_byte(0xF0);
    std::size_t length = 0;
    for (; length + 8 <= bytes.size(); length += 8) {
        // Each byte is 0x30 to 0x39 exactly when it and the byte plus 6 both
        // have the high nibble 3.
        const std::uint64_t word = load_word(bytes.data() + length);
        if ((word & high_nibbles) != every_byte('0') || ((word + every_byte(6)) & high_nibbles) != every_byte('0')) {
            break;
        }
    }
    for (; length < bytes.size() && is_digit(bytes[length]); ++length) {
    }
    return length;
}

// Hands the stream's bytes to `take`, which returns how many it took from the
// front; stops at the first byte not taken, which stays unread. Returns true
// if the input ended first.
template <class Take>
bool take_while(ByteStream& stream, Take take)
{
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
            if (magnitude == 0 && bytes[taken] == '0') {
                taken += zero_run(bytes.subspan(taken));
            } else if (magnitude == exponent_limit) {
                taken += digit_run(bytes.subspan(taken));
            } else {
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
    if (take_while(stream_, [](std::span<const unsigned char> bytes) {
            return static_cast<std::size_t>(std::find_if_not(bytes.begin(), bytes.end(), is_white_space) - bytes.begin());
        })) {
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
            if (byte == '0') {
                const std::size_t zeros = zero_run(bytes.subspan(taken));
                number.add_zeros(static_cast<std::int64_t>(zeros), in_integer_part);
                taken += zeros;
            } else if (is_digit(byte) && number.truncated()) {
                const std::size_t digits = digit_run(bytes.subspan(taken));
                number.add_dropped_digits(static_cast<std::int64_t>(digits), in_integer_part);
                taken += digits;
            } else if (is_digit(byte)) {
                number.add_digit(static_cast<unsigned>(byte - '0'), in_integer_part);
                ++taken;
            } else if (byte == '.' && in_integer_part) {
                in_integer_part = false;
                ++taken;
                continue;
            } else {
                break;
            }
            has_digits = true;
        }
        return taken;
    });

    Exponent exponent{0, true};
    const int next = peek(stream_);
    if (has_digits && (next == 'e' || next == 'E')) {
        stream_.consume(1);
        exponent = take_exponent_digits(stream_);
        ended = peek(stream_) == end_of_input;
    }

    if (!has_digits || !exponent.has_digits) {
        reading = 0.0F;
        open_ = false;
        return;
    }
    const FloatConversion conversion = decimal_to_float(number, exponent.value);
    reading = negative ? -conversion.magnitude : conversion.magnitude;
    if (conversion.overflow || ended) {
        open_ = false;
    }
}

}  // namespace fivesum
