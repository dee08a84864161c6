// The pause at a terminal, through a pseudo-terminal: the line comes first,
// then the prompt; the program waits for one key; the terminal is left as it
// was found, whether a key or Ctrl-C ends the wait.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <string>

#include "process_runner.h"

namespace fivesum::testing {
namespace {

const std::string program = FIVESUM_PROGRAM;
const std::string prompt = "Press any key to continue . . . ";

bool same_settings(const termios& a, const termios& b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
        return false;
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return true;
}

// The program on a new terminal of its own; standard output goes to the
// terminal too, or is captured.
Launch at_a_terminal(Output output = Output::terminal)
{
    return {.command = {program}, .environment = {}, .input = Input::terminal, .output = output, .error_output = Output::terminal};
}

bool settings_as_before(const Process& paused)
{
    termios after{};
    return tcgetattr(paused.terminal(), &after) == 0 && same_settings(paused.terminal_settings_at_start(), after);
}

constexpr auto a_while = std::chrono::milliseconds(300);

TEST(PauseAtATerminal, ShowsThePromptAfterTheLineAndEndsAtOneKey)
{
    Process paused(at_a_terminal());
    paused.feed("1 2 3 4 5\n");
    const std::string shown = paused.screen_until(prompt);
    const std::size_t line = shown.find("3+,-4.39557\r\n");
    ASSERT_NE(line, std::string::npos) << shown;
    EXPECT_EQ(shown.find(prompt), line + 13) << shown;
    EXPECT_TRUE(paused.running_after(a_while)) << "returned without a key";

    paused.feed("x");  // no Enter needed
    const int status = paused.wait().wait_status;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(paused.screen_until(prompt + "\r\n").ends_with(prompt + "\r\n")) << "the key was echoed or the line not ended";
    EXPECT_TRUE(settings_as_before(paused));
}

TEST(PauseAtATerminal, CtrlCEndsTheWaitAndLeavesTheTerminalAsFound)
{
    Process paused(at_a_terminal());
    paused.feed("1 2 3 4 5\n");
    paused.screen_until(prompt);
    ASSERT_TRUE(paused.running_after(a_while));

    paused.feed("\x03");
    const int status = paused.wait().wait_status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_TRUE(settings_as_before(paused));
}

TEST(PauseAtATerminal, KeepsThePromptOutOfARedirectedOutput)
{
    Process paused(at_a_terminal(Output::captured));
    paused.feed("1 2 3 4 5\n");
    EXPECT_NE(paused.screen_until(prompt).find(prompt), std::string::npos);
    paused.feed("\n");
    const Ended ended = paused.wait();
    EXPECT_TRUE(WIFEXITED(ended.wait_status));
    EXPECT_EQ(ended.output, "3+,-4.39557\n");
}

}  // namespace
}  // namespace fivesum::testing
