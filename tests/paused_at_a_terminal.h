#pragma once

// What the tests of the pause at a terminal share: the program on a
// pseudo-terminal of its own, and what it leaves there.

#include <sys/resource.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "process_runner.h"
#include "process_state.h"

namespace fivesum::test_support {

inline const std::string program = FIVESUM_PROGRAM;
inline const std::string prompt = "Press any key to continue . . . ";
inline const std::string line_shown = "3+,-4.39557\r\n";

// Far more than a key press takes to end the wait, even on a loaded machine.
inline constexpr auto ample = std::chrono::seconds(20);

// Back in its wait: asleep, with every signal sent so far dealt with but
// `held_back`, which may stay pending, and where something woke it, asleep
// since more than `slept_before` times. A pause that a signal or a call cut
// short would have ended instead.
inline bool waits_again(pid_t pid, long slept_before = -1, int held_back = 0)
{
    const auto pending = [pid](std::string_view name) {
        const std::string set = status_line(pid, name);
        return set.empty() ? 0 : std::stoull(set, nullptr, 16);
    };
    const unsigned long long held = held_back == 0 ? 0 : 1ULL << (held_back - 1);
    char state = '?';
    eventually([pid, slept_before, &state, &pending, held] {
        state = state_of(pid);
        return state == 'Z' || state == '?'
            || (state == 'S' && ((pending("SigPnd") | pending("ShdPnd")) & ~held) == 0
                && times_it_slept(pid) > slept_before);
    });
    return state == 'S';
}

inline bool same_settings(const termios& a, const termios& b)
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

// How the program finds its terminal's settings, where not as a new one has them.
using SettingsChange = void (*)(termios&);

inline bool settings_as_before(const Process& paused, SettingsChange found_settings = nullptr)
{
    termios found = paused.terminal_settings_at_start();
    if (found_settings != nullptr) {
        found_settings(found);
    }
    termios after{};
    return tcgetattr(paused.terminal(), &after) == 0 && same_settings(found, after);
}

// The program on a new terminal of its own, with no core files from the
// signals that would dump one.
inline Launch at_a_terminal(Input input = Input::terminal, Output output = Output::terminal,
                            void (*before_exec)() = nullptr, SettingsChange found_settings = nullptr)
{
    return {.command = {program},
            .environment = {},
            .input = input,
            .output = output,
            .error_output = Output::terminal,
            .before_exec = [before_exec, found_settings] {
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                if (before_exec != nullptr) {
                    before_exec();
                }
                termios settings{};
                if (found_settings != nullptr && tcgetattr(0, &settings) == 0) {
                    found_settings(settings);
                    tcsetattr(0, TCSANOW, &settings);
                }
            }};
}

// What whoever reads the terminal next gets, up to a line end typed now:
// that line end alone where the pause took all that was typed at it.
inline std::string left_for_the_next_reader(Process& ended)
{
    ended.feed("\n");
    std::string left;
    read_until(
        ended.terminal(), left, [](const std::string& text) { return text.find('\n') != std::string::npos; },
        std::chrono::seconds(10));
    return left;
}

}  // namespace fivesum::test_support
