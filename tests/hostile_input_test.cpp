// The program against input nobody would type: numbers in every spelling
// among white space and stray bytes, bytes outside ASCII, a reading of
// gigabytes, and white space that never stops coming.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sources.h"
#include "byte_stream.h"
#include "c_library_numbers.h"
#include "long_readings.h"
#include "number_writer.h"
#include "process_runner.h"
#include "program_readings.h"
#include "readings_outcome.h"
#include "sanitizers.h"
#include "shown.h"
#include "spelling_maker.h"
#include "summary.h"

namespace fivesum::test_support {
namespace {

const std::string program = FIVESUM_PROGRAM;

// Not checked under the sanitizers, whose run-time alone is larger, nor
// under an emulator, whose own memory is what is measured there.
constexpr long peak_resident_limit_kib = 4 * 1024;
// How much the peak may grow while a reading goes on; a buffer that grows
// with the input would exceed it by far. Where a launcher runs the program,
// its own memory is measured too, and a runtime that compiles hot code as it
// goes (Node, for WASI) takes a few MiB more meanwhile.
const long peak_growth_limit_kib = program_launcher().empty() ? 512 : 8 * 1024;

void expect_one_line_and_a_clean_exit(const Ended& ended, const std::string& what)
{
    EXPECT_TRUE(ended.exited_with_zero()) << what << ": wait status " << ended.wait_status;
    EXPECT_EQ(ended.error_output, "") << what;
    EXPECT_EQ(std::count(ended.output.begin(), ended.output.end(), '\n'), 1) << what << ": " << ended.output;
    EXPECT_TRUE(ended.output.ends_with('\n')) << what << ": " << ended.output;
}

// The line the program's parts make of the same bytes, read from memory.
std::string line_from_memory(std::string_view input)
{
    const Summary summary = summarise(testkit::read_with_program(testkit::bytes_of(input)).readings);
    const NumberText mean = write_number(summary.mean, 3);
    const NumberText half_width = write_number(summary.half_width, 3);
    return std::string(mean.view()) + "+,-" + std::string(half_width.view()) + "\n";
}

TEST(HostileInput, NumbersInRandomSpellingsReadAsTheCLibraryReadsThem)
{
    testkit::SpellingMaker maker(20261220, input_block_bytes);
    std::vector<unsigned char> block(input_block_bytes);
    constexpr std::size_t inputs = 4000;
    int failures = 0;
    std::size_t run_as_a_process = 0;
    for (std::size_t i = 0; i < inputs && failures < 5; ++i) {
        bool long_runs = false;
        const std::string input = maker.input(long_runs);
        const testkit::ReadingsOutcome expected = testkit::read_with_strtof(testkit::bytes_of(input));
        const testkit::ReadingsOutcome read = testkit::read_with_program(testkit::bytes_of(input));
        // Pieces of every size up to a whole block, the buffer a block too.
        const std::size_t chunk = std::size_t{1} << (i % 18);
        const testkit::ReadingsOutcome trickled = testkit::read_with_program(testkit::bytes_of(input), chunk, block);
        if (read != expected || trickled != expected) {
            ++failures;
            ADD_FAILURE() << "input " << i << ": " << testkit::shown(input) << "\n  expected " << described(expected)
                          << "\n  read     " << described(read) << "\n  in pieces of " << chunk << ": "
                          << described(trickled);
            continue;
        }
        if (i % 100 == 0 || (long_runs && run_as_a_process < 60)) {
            ++run_as_a_process;
            const Ended ended = run({.command = {program}, .input_bytes = input});
            expect_one_line_and_a_clean_exit(ended, "input " + std::to_string(i));
            EXPECT_EQ(ended.output, testkit::printed_result_line(summarise(expected.readings)))
                << "input " << i << ": " << testkit::shown(input);
        }
    }
}

// Each pattern is read with '@' replaced by a byte or sequence outside the
// grammar and, for comparison, by a plain 'x': both must give the same line.
// Every stranger is read from memory; the program itself reads the plain
// pattern and a few strangers, for the path through the console.
TEST(HostileInput, BytesOutsideAsciiAndNulStopAReadingLikeAnyOtherByte)
{
    const char* patterns[] = {
        "1 @2 3 4 5",   // where a number is expected
        "1@2 3 4 5",    // among the digits
        "1.@5 2 3 4",   // after the decimal point
        "1.5e@3 2 3",   // after the exponent letter
        "1.5e-@3 2 3",  // after the exponent's sign
        "-@1 2 3 4",    // after the sign
        "1 2 3 4 5@",   // after the last number
        "@",            // alone
    };
    std::vector<std::string> strangers;
    strangers.emplace_back(1, '\0');
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        strangers.emplace_back(1, static_cast<char>(byte));
    }
    // UTF-8 for white space, digits, a minus sign and a decimal point outside ASCII, and a byte-order mark.
    for (const char* sequence : {"\xC2\xA0", "\xE2\x80\x83", "\xE3\x80\x80", "\xEF\xBC\x91", "\xD9\xA1", "\xE2\x88\x92",
                                 "\xC2\xB7", "\xEF\xBB\xBF"}) {
        strangers.emplace_back(sequence);
    }
    const std::string through_the_program[] = {std::string(1, '\0'), "\x80", "\xFF", "\xEF\xBB\xBF"};
    for (const std::string_view pattern : patterns) {
        const std::size_t at = pattern.find('@');
        const auto with = [&](std::string_view stranger) {
            return std::string(pattern.substr(0, at)).append(stranger).append(pattern.substr(at + 1));
        };
        const std::string plain = with("x");
        const Ended expected = run({.command = {program}, .input_bytes = plain});
        expect_one_line_and_a_clean_exit(expected, plain);
        EXPECT_EQ(line_from_memory(plain), expected.output) << plain << " from memory";
        for (const std::string& stranger : strangers) {
            EXPECT_EQ(line_from_memory(with(stranger)), expected.output)
                << plain << " with " << testkit::shown(stranger) << " for x, from memory";
        }
        for (const std::string& stranger : through_the_program) {
            const Ended ended = run({.command = {program}, .input_bytes = with(stranger)});
            EXPECT_EQ(ended.output, expected.output) << plain << " with " << testkit::shown(stranger) << " for x";
            EXPECT_EQ(ended.error_output, "") << plain << " with " << testkit::shown(stranger) << " for x";
            EXPECT_TRUE(ended.exited_with_zero()) << plain << " with " << testkit::shown(stranger) << " for x";
        }
    }
}

// From a file, so that each read fills the buffer and the runs reach its end.
TEST(HostileInput, LongRunsOfEachKindReadAsTheirShortSpelling)
{
    for (const LongReading& reading : long_readings()) {
        const Ended expected = run({.command = {program}, .input_bytes = reading.equivalent});
        const Ended ended = run({.command = {program}, .input_bytes = reading.input});
        expect_one_line_and_a_clean_exit(ended, reading.name);
        EXPECT_EQ(ended.output, expected.output) << reading.name;
    }
}

// How many times `command` reads standard input, a file of `input`, as strace counts it.
int reads_of_standard_input(const std::string& strace, const std::string& command, const std::string& input)
{
    const std::filesystem::path trace =
        std::filesystem::temp_directory_path() / ("fivesum-reads-" + std::to_string(getpid()));
    // Into /dev/null, where cat cannot copy by copy_file_range and reads.
    const Descriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    const Ended ended = run({.command = {command},
                             .launcher = {strace, "-qq", "-o", trace.string(), "--trace=read", "--signal=none"},
                             .environment = traced_environment,
                             .input_bytes = input,
                             .output = Output::file,
                             .output_file = null.get()});
    EXPECT_TRUE(ended.exited_with_zero()) << command << ": wait status " << ended.wait_status;
    std::ifstream lines(trace);
    int reads = 0;
    for (std::string line; std::getline(lines, line);) {
        reads += line.starts_with("read(0,") ? 1 : 0;
    }
    std::filesystem::remove(trace);
    return reads;
}

// A giant reading costs no more reads than cat takes to copy it: the reads
// are as large as cat's.
TEST(HostileInput, ALongReadingTakesNoMoreReadsThanCat)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace, and the program run without an emulator";
    }
    const std::string input = "1." + repeated("0", 8 * 128 * 1024 - 10) + " 2 3 4 5";  // a mebibyte in all
    EXPECT_LE(reads_of_standard_input(strace, program, input), reads_of_standard_input(strace, "/bin/cat", input));
}

void expect_small_and_constant(long early_kib, long late_kib, const Ended& ended, const std::string& what)
{
    ASSERT_GT(early_kib, 0) << what << ": no VmHWM in /proc";
    EXPECT_LE(late_kib - early_kib, peak_growth_limit_kib)
        << what << ": peak resident set grew from " << early_kib << " KiB";
    if (!testkit::sanitized && program_launcher().empty()) {
        EXPECT_LT(ended.peak_resident_kib, peak_resident_limit_kib) << what;
    }
}

TEST(HostileInput, FourGibibytesOfDigitsInOneReading)
{
    const Ended expected = run({.command = {program}, .input_bytes = "1 2 3 4 5"});

    Process piped({.command = {program}, .input = Input::pipe});  // fed while it runs
    const std::string zeros(1 << 20, '0');
    constexpr std::size_t mebibytes = 4096;  // 2^32 digits: no 32-bit count survives
    ASSERT_TRUE(piped.feed("1."));
    long early_kib = 0;
    for (std::size_t i = 0; i < mebibytes; ++i) {
        ASSERT_TRUE(piped.feed(zeros)) << "the program stopped reading after " << i << " MiB";
        if (i == 64) {
            early_kib = piped.peak_resident_kib_now();
        }
    }
    const long late_kib = piped.peak_resident_kib_now();
    ASSERT_TRUE(piped.feed(" 2 3 4 5"));
    piped.close_input();
    const Ended ended = piped.wait();

    expect_one_line_and_a_clean_exit(ended, "1. and 4 GiB of zeros, 2 3 4 5");
    EXPECT_EQ(ended.output, expected.output);
    expect_small_and_constant(early_kib, late_kib, ended, "1. and 4 GiB of zeros");
}

TEST(HostileInput, WhiteSpaceThatKeepsComingIsWaitedThrough)
{
    struct Row {
        std::vector<std::string> texts;  // white space flows before each text
        bool flows_at_the_end;           // and after the last, if the readings are not complete
        std::string equivalent;
    };
    const Row rows[] = {
        {{"1", " 2 3 4 5"}, false, "1 2 3 4 5"},
        {{"1 2 3 4"}, true, "1 2 3 4"},  // the input ends during white space: the fifth reading stores nothing
        {{}, true, ""},
    };
    const std::string white_space = [] {
        std::string bytes(64 * 1024, ' ');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = " \t\n\v\f\r"[i % 6];
        }
        return bytes;
    }();
    // Each flow is far more than a pipe holds: when the last write of it
    // returns, the program has read all of it but a pipe's worth.
    constexpr std::size_t flow_bytes = 128 << 20;

    for (const Row& row : rows) {
        const Ended expected = run({.command = {program}, .input_bytes = row.equivalent});
        Process piped({.command = {program}, .input = Input::pipe});  // fed while it runs
        long early_kib = 0;
        long late_kib = 0;
        std::size_t flowed = 0;
        const auto flow = [&] {
            for (std::size_t this_flow = 0; this_flow < flow_bytes; this_flow += white_space.size()) {
                ASSERT_TRUE(piped.feed(white_space)) << row.equivalent << ": the program stopped reading";
                flowed += white_space.size();
                if (early_kib == 0 && flowed >= flow_bytes / 2) {
                    early_kib = piped.peak_resident_kib_now();
                }
            }
            EXPECT_TRUE(piped.running()) << row.equivalent;
            EXPECT_EQ(piped.output_so_far(), "") << row.equivalent << ": written before the input ended";
            late_kib = piped.peak_resident_kib_now();
        };
        for (const std::string& text : row.texts) {
            flow();
            ASSERT_TRUE(piped.feed(text));
        }
        if (row.flows_at_the_end) {
            flow();
        }
        piped.close_input();
        const Ended ended = piped.wait();
        expect_one_line_and_a_clean_exit(ended, row.equivalent);
        EXPECT_EQ(ended.output, expected.output) << row.equivalent << " among " << flowed << " bytes of white space";
        expect_small_and_constant(early_kib, late_kib, ended, row.equivalent + " among white space");
    }
}

}  // namespace
}  // namespace fivesum::test_support
