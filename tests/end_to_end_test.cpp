/*
 * Runs the built program as a process of its own and judges it only by what it writes and how it
 * ends. Each test describes a run by its input, output, environment or limits, and checks the
 * Ended that comes back. No state passes between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "process_runner.h"
#include "result_line_cases.h"

namespace fivesum::test_support {
namespace {

const std::string program = FIVESUM_PROGRAM;

// A null pointer leaves PRINTF_EXPONENT_DIGITS out altogether, while an empty string would still
// set it, to nothing.
std::vector<std::string> environment_with(const char* exponent_digits)
{
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    if (exponent_digits != nullptr) {
        environment.push_back(std::string("PRINTF_EXPONENT_DIGITS=") + exponent_digits);
    }
    return environment;
}

TEST(EndToEnd, EachInputGivesItsLineAndExitsWithZero)
{
    for (const ResultLineCase& row : result_line_cases()) {
        // The last number must read the same whether the end of input or a newline stops it.
        for (const char* line_end : {"", "\n"}) {
            const Ended ended = run({.command = {program},
                                     .environment = environment_with(row.exponent_digits),
                                     .input_bytes = row.input + line_end});
            EXPECT_EQ(ended.output, row.expected + "\n") << '"' << row.input << line_end << '"';
            EXPECT_EQ(ended.error_output, "");
            EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
        }
    }
}

TEST(EndToEnd, AFailingOutputLosesTheLineSilently)
{
    for (const Output output : {Output::closed, Output::full_device, Output::pipe_without_reader}) {
        const Ended ended = run({.command = {program}, .input_bytes = "1 2 3 4 5\n", .output = output});
        EXPECT_EQ(ended.error_output, "") << "output kind " << static_cast<int>(output);
        // A death by SIGPIPE would show here, as a nonzero wait status.
        EXPECT_TRUE(ended.exited_with_zero())
            << "output kind " << static_cast<int>(output) << ", wait status " << ended.wait_status;
    }
}

TEST(EndToEnd, RunsOnASmallStack)
{
    const Ended ended = run({.command = {program}, .input_bytes = "1 2 3 4 5\n", .before_exec = [] {
                                 // Soft and hard limits are both 65536 bytes, and exec keeps them,
                                 // so the program cannot raise its stack again without privilege.
                                 const rlimit stack{64 * 1024, 64 * 1024};
                                 setrlimit(RLIMIT_STACK, &stack);
                             }});
    EXPECT_EQ(ended.output, "3+,-4.39557\n");
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
}

TEST(EndToEnd, AnUnreadableInputReadsAsEmpty)
{
    for (const Input input : {Input::closed, Input::directory}) {
        const Ended ended = run({.command = {program}, .input = input});
        EXPECT_EQ(ended.output, "0+,-0\n") << "input kind " << static_cast<int>(input);
        EXPECT_EQ(ended.error_output, "");
        EXPECT_TRUE(ended.exited_with_zero());
    }
}

// The test that cannot start its process ends there, not with pid -1.
TEST(EndToEnd, AProgramThatCannotStartStopsTheTest)
{
    // The launcher is emptied so that the missing path itself is what gets started.
    EXPECT_THROW(Process({.command = {"/nonexistent/fivesum"}, .launcher = {}}), std::runtime_error);
}

}  // namespace
}  // namespace fivesum::test_support
