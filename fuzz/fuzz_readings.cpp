// libFuzzer target over the whole path from bytes to the result line, checked
// against a second route built from other parts: a scanner of its own for the
// number grammar, glibc's strtof for the conversion and snprintf for the
// writing. Any difference aborts with both sides printed.

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "c_library_numbers.h"
#include "number_writer.h"
#include "program_readings.h"
#include "result_line.h"
#include "summary.h"

namespace {

using fivesum::testkit::ReadingsOutcome;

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

void check_writing(std::span<const std::uint8_t> input, float value)
{
    fivesum::testkit::PrintedNumber printed(value);
    for (const int exponent_digits : {2, 3}) {
        const std::string_view expected = printed.with_exponent_digits(exponent_digits);
        const fivesum::NumberText text = fivesum::write_number(value, exponent_digits);
        if (text.view() != expected) {
            char what[64];
            std::snprintf(what, sizeof what, "numbers written for %a", static_cast<double>(value));
            disagree(input, what, std::string(text.view()), std::string(expected));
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

    // A fault of the second route throws, and so aborts too.
    const ReadingsOutcome expected = fivesum::testkit::read_with_strtof(input);
    const ReadingsOutcome read = fivesum::testkit::read_with_program(input);
    if (read != expected) {
        disagree(input, "readings", described(read), described(expected));
    }

    // The same bytes through a small buffer, a few at a time.
    std::array<unsigned char, 16> block{};
    const ReadingsOutcome trickled =
        fivesum::testkit::read_with_program(input, size == 0 ? 1 : 1 + data[0] % 16, block);
    if (trickled != read) {
        disagree(input, "readings in memory and across block edges", described(trickled), described(read));
    }

    for (const float reading : read.readings) {
        check_writing(input, reading);
    }
    const fivesum::Summary summary = fivesum::summarise(read.readings);
    check_writing(input, summary.mean);
    check_writing(input, summary.half_width);
    const std::string expected_line = fivesum::testkit::printed_result_line(summary);
    const fivesum::ResultLine written_line = fivesum::result_line(summary);
    if (written_line.view() != expected_line) {
        disagree(input, "result lines", std::string(written_line.view()), expected_line);
    }
    return 0;
}
