// A WASI runtime hands the module its terminal a line at a time, so there is
// no single key for the pause to wait for: at a terminal the run ends right
// after the line, and leaves the terminal's settings alone.

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <string>

#include "process_runner.h"

namespace fivesum::test_support {
namespace {

TEST(WasiPause, AtATerminalTheRunEndsAfterTheLineWithNoKeyPressed)
{
    Process shown({.command = {FIVESUM_PROGRAM}, .input = Input::terminal, .output = Output::terminal});
    shown.feed("1 2 3 4 5\n");
    shown.screen_until("3+,-4.39557");
    const Ended ended = shown.wait();
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
    // The typed line as echoed, the result line, and no prompt after it. The
    // terminal may hand on the last bytes a moment after the end: at least as
    // many as expected are waited for.
    const std::string expected = "1 2 3 4 5\r\n3+,-4.39557\r\n";
    const auto all_come = [&expected](const std::string& shown) { return shown.size() >= expected.size(); };
    EXPECT_EQ(shown.screen_until(all_come, std::chrono::seconds(30)), expected);
    termios now{};
    ASSERT_EQ(tcgetattr(shown.terminal(), &now), 0);
    EXPECT_EQ(now.c_lflag, shown.terminal_settings_at_start().c_lflag);
}

}  // namespace
}  // namespace fivesum::test_support
