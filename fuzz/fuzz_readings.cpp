// libFuzzer target over the whole path from bytes to the result line, checked
// against a second route built from other parts: a scanner of its own for the
// number grammar, glibc's strtof for the conversion and snprintf for the
// writing. Any difference aborts with both sides printed.

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "number_writer.h"
#include "reading_input.h"
#include "result_line.h"
#include "summary.h"

namespace {

// A value no reading can store: the reader must leave it where it stores nothing.
constexpr std::uint32_t untouched_bits = 0x7FC0'1234;

struct ReadingStep {
    std::uint32_t bits = untouched_bits;
    bool open_after = false;
};

using Steps = std::array<ReadingStep, 5>;

[[noreturn]] void disagree(std::span<const std::uint8_t> input, const char* what, const std::string& ours,
                           const std::string& theirs)
{
    std::fprintf(stderr, "\n%s differ\n  program:     %s\n  second route: %s\n  input (%zu bytes):", what, ours.c_str(),
                 theirs.c_str(), input.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(input.size(), 200); ++i) {
        std::fprintf(stderr, " %02x", input[i]);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

std::string describe(const Steps& steps)
{
    std::string text;
    char part[48];
    for (const ReadingStep& step : steps) {
        if (step.bits == untouched_bits) {
            std::snprintf(part, sizeof part, "[nothing %s] ", step.open_after ? "open" : "closed");
        } else {
            std::snprintf(part, sizeof part, "[%a %08x %s] ", static_cast<double>(std::bit_cast<float>(step.bits)),
                          step.bits, step.open_after ? "open" : "closed");
        }
        text += part;
    }
    return text;
}

bool operator==(const ReadingStep& a, const ReadingStep& b)
{
    return a.bits == b.bits && a.open_after == b.open_after;
}

// --- The program's route -----------------------------------------------------

Steps read_with_program(fivesum::ByteStream& stream)
{
    fivesum::ReadingInput input(stream);
    Steps steps;
    for (ReadingStep& step : steps) {
        float reading = std::bit_cast<float>(untouched_bits);
        input.read_into(reading);
        step.bits = std::bit_cast<std::uint32_t>(reading);
        step.open_after = input.is_open();
    }
    return steps;
}

// Hands out the bytes a few at a time, as a pipe might, so that numbers
// straddle the reader's block edges.
class TrickleSource final : public fivesum::ByteSource {
public:
    TrickleSource(std::span<const std::uint8_t> bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

    std::size_t read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min({chunk_, buffer.size(), bytes_.size()});
        std::copy_n(bytes_.begin(), count, buffer.begin());
        bytes_ = bytes_.subspan(count);
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t chunk_;
};

// --- The second route --------------------------------------------------------

bool is_space(std::uint8_t byte)
{
    return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D);
}

bool is_digit(std::uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

Steps read_with_strtof(std::span<const std::uint8_t> input)
{
    Steps steps;
    std::size_t at = 0;
    bool open = true;
    const auto more = [&] { return at < input.size(); };
    for (ReadingStep& step : steps) {
        if (open) {
            while (more() && is_space(input[at])) {
                ++at;
            }
            if (!more()) {
                open = false;
            } else {
                const std::size_t start = at;
                if (input[at] == '+' || input[at] == '-') {
                    ++at;
                }
                bool digits = false;
                bool point = false;
                for (; more(); ++at) {
                    if (is_digit(input[at])) {
                        digits = true;
                    } else if (input[at] == '.' && !point) {
                        point = true;
                    } else {
                        break;
                    }
                }
                bool exponent_ok = true;
                if (digits && more() && (input[at] == 'e' || input[at] == 'E')) {
                    ++at;
                    if (more() && (input[at] == '+' || input[at] == '-')) {
                        ++at;
                    }
                    exponent_ok = false;
                    for (; more() && is_digit(input[at]); ++at) {
                        exponent_ok = true;
                    }
                }
                if (!digits || !exponent_ok) {
                    step.bits = 0;
                    open = false;
                } else {
                    const std::string text(reinterpret_cast<const char*>(input.data() + start), at - start);
                    char* end = nullptr;
                    errno = 0;
                    float value = std::strtof(text.c_str(), &end);
                    if (end != text.c_str() + text.size()) {
                        disagree(input, "strtof's and the scanner's ends of a number", text.substr(0, 80),
                                 text.substr(0, static_cast<std::size_t>(end - text.c_str())).substr(0, 80));
                    }
                    if (std::isinf(value)) {
                        value = std::copysign(std::numeric_limits<float>::max(), value);
                        open = false;
                    }
                    step.bits = std::bit_cast<std::uint32_t>(value);
                    if (!more()) {
                        open = false;
                    }
                }
            }
        }
        step.open_after = open;
    }
    return steps;
}

// printf's "%.6g" with the exponent widened to `exponent_digits` digits.
std::string written_by_printf(float value, int exponent_digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    std::string written = text;
    const std::size_t e = written.find('e');
    if (e != std::string::npos) {
        const std::size_t digits_at = e + 2;  // after the exponent's sign
        const auto digits = static_cast<int>(written.size() - digits_at);
        if (digits < exponent_digits) {
            written.insert(digits_at, static_cast<std::size_t>(exponent_digits - digits), '0');
        }
    }
    return written;
}

void check_writing(std::span<const std::uint8_t> input, float value)
{
    for (const int exponent_digits : {2, 3}) {
        const std::string expected = written_by_printf(value, exponent_digits);
        const fivesum::NumberText text = fivesum::write_number(value, exponent_digits);
        const std::string_view written = text.view();
        if (written != expected) {
            char what[64];
            std::snprintf(what, sizeof what, "numbers written for %a", static_cast<double>(value));
            disagree(input, what, std::string(written), expected);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C");
    // The result line then has three exponent digits; two are checked directly.
    unsetenv("PRINTF_EXPONENT_DIGITS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);

    fivesum::ByteStream whole(input);
    const Steps steps = read_with_program(whole);
    const Steps expected = read_with_strtof(input);
    if (steps != expected) {
        disagree(input, "readings", describe(steps), describe(expected));
    }

    // The same bytes through a small buffer, a few at a time.
    TrickleSource source(input, size == 0 ? 1 : 1 + data[0] % 16);
    std::array<unsigned char, 16> block{};
    fivesum::ByteStream trickled(source, block);
    const Steps trickled_steps = read_with_program(trickled);
    if (trickled_steps != steps) {
        disagree(input, "readings in memory and across block edges", describe(trickled_steps), describe(steps));
    }

    // As the program does: readings that stored nothing stay at +0.
    fivesum::Readings readings{};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (steps[i].bits != untouched_bits) {
            readings[i] = std::bit_cast<float>(steps[i].bits);
        }
        check_writing(input, readings[i]);
    }
    const fivesum::Summary summary = fivesum::summarise(readings);
    check_writing(input, summary.mean);
    check_writing(input, summary.half_width);
    const std::string expected_line =
        written_by_printf(summary.mean, 3) + "+,-" + written_by_printf(summary.half_width, 3) + "\n";
    const fivesum::ResultLine written_line = fivesum::result_line(summary);
    const std::string_view line = written_line.view();
    if (line != expected_line) {
        disagree(input, "result lines", std::string(line), expected_line);
    }
    return 0;
}
