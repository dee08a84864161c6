#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"
#include "result_line_cases.h"

namespace fivesum::testing {
namespace {

const std::string program = FIVESUM_PROGRAM;

TEST(EndToEnd, EachInputGivesItsLineAndExitsWithZero)
{
    for (const ResultLineCase& row : result_line_cases()) {
        for (const char* line_end : {"", "\n"}) {
            const Ended ended = run_program(program, {.input = row.input + line_end, .exponent_digits = row.exponent_digits});
            EXPECT_EQ(ended.output, row.expected + "\n") << '"' << row.input << line_end << '"';
            EXPECT_EQ(ended.error_output, "");
            EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
        }
    }
}

TEST(EndToEnd, AFailingOutputLosesTheLineSilently)
{
    for (const OutputKind output : {OutputKind::closed, OutputKind::full_device, OutputKind::pipe_without_reader}) {
        const Ended ended = run_program(program, {.input = "1 2 3 4 5\n", .output_kind = output});
        EXPECT_EQ(ended.error_output, "") << "output kind " << static_cast<int>(output);
        EXPECT_TRUE(ended.exited_with_zero()) << "output kind " << static_cast<int>(output) << ", wait status " << ended.wait_status;
    }
}

TEST(EndToEnd, AnUnreadableInputReadsAsEmpty)
{
    for (const InputKind input : {InputKind::closed, InputKind::directory}) {
        const Ended ended = run_program(program, {.input = "", .input_kind = input});
        EXPECT_EQ(ended.output, "0+,-0\n") << "input kind " << static_cast<int>(input);
        EXPECT_EQ(ended.error_output, "");
        EXPECT_TRUE(ended.exited_with_zero());
    }
}

}  // namespace
}  // namespace fivesum::testing
