// A WASI runtime hands the module its terminal a line at a time, so there is
// no single key for the pause to wait for: at a terminal the run ends right
// after the line, and leaves the terminal's settings alone.

#include <gtest/gtest.h>

#include <termios.h>

#include <string>

#include "process_runner.h"

namespace fivesum::testing {
namespace {

TEST(WasiPause, AtATerminalTheRunEndsAfterTheLineWithNoKeyPressed)
{
    Process shown({.command = {FIVESUM_PROGRAM}, .input = Input::terminal, .output = Output::terminal});
    shown.feed("1 2 3 4 5\n");
    shown.screen_until("3+,-4.39557");
    const Ended ended = shown.wait();
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
    // The typed line as echoed, the result line, and no prompt after it.
    const auto all_there_is = [](const std::string&) { return false; };
    EXPECT_EQ(shown.screen_until(all_there_is, std::chrono::milliseconds(0)), "1 2 3 4 5\r\n3+,-4.39557\r\n");
    termios now{};
    ASSERT_EQ(tcgetattr(shown.terminal(), &now), 0);
    EXPECT_EQ(now.c_lflag, shown.terminal_settings_at_start().c_lflag);
}

}  // namespace
}  // namespace fivesum::testing
