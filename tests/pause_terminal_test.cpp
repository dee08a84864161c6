// The pause at a terminal, through a pseudo-terminal: the line comes first,
// then the prompt; the program waits for one key pressed after the prompt;
// and the terminal is left as it was found, whether a key, a signal, a cut
// call or a hang-up come in the wait.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "paused_at_a_terminal.h"
#include "process_runner.h"
#include "process_state.h"
#include "sanitizers.h"

namespace fivesum::test_support {
namespace {

// One run: the five numbers and `typed_ahead` typed, then something done at
// the prompt, then (unless that ended the run) a key.
struct AtTheTerminal {
    std::string name;
    Input input = Input::terminal;
    Output output = Output::terminal;
    void (*before_exec)() = nullptr;  // how the program finds its signals and descriptors
    SettingsChange found_settings = nullptr;
    SettingsChange changed_at_prompt = nullptr;  // by another program, before the signal
    std::string typed_ahead{};                   // after the numbers, before the prompt shows
    std::string typed_at_prompt{};
    int signal_at_prompt = 0;  // sent, `signal_times` times, after what is typed
    int signal_times = 1;
    bool still_waits = true;      // after all that
    bool signal_ignored = false;  // or blocked, so that it does not even wake the program
    std::string key = "x";        // then typed; empty if the run is over by then
    int ending_signal = 0;        // what must end the run; 0 for exit status 0
};

std::string signal_case_name(int signal_number)
{
    if (signal_number >= SIGRTMIN && signal_number != SIGRTMAX) {
        return "RealTimeSignal" + std::to_string(signal_number - SIGRTMIN);
    }
    if (signal_number == SIGRTMAX) {
        return "HighestRealTimeSignal";
    }
    std::string name = sigabbrev_np(signal_number);
    return "SIG" + name;
}

// The signals whose default action ends the process, apart from the
// real-time ones; not every system has all of them.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM,
    SIGXCPU,   SIGIO,  SIGABRT, SIGTRAP, SIGSYS,  SIGILL,  SIGPIPE, SIGXFSZ,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Those of a fault, here sent from outside: AddressSanitizer handles them itself.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE};

std::vector<AtTheTerminal> at_the_terminal_cases()
{
    std::vector<AtTheTerminal> cases = {
        {.name = "OneKeyEndsTheWait"},
        {.name = "CtrlCEndsIt", .key = "\x03", .ending_signal = SIGINT},
        {.name = "ARedirectedOutputGetsNoPrompt", .output = Output::captured, .key = "\n"},
        // `fivesum < /dev/tty > out`: the prompt still goes to the terminal.
        {.name = "AReadOnlyTerminalGetsThePrompt", .input = Input::terminal_read_only, .output = Output::captured},
        // Whoever started the program may have left the terminal non-blocking.
        {.name = "ANonBlockingTerminalIsWaitedFor",
         .before_exec = [] { fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK); }},
        // A pasted second line, or a key typed while the line was being
        // worked out, comes before the prompt: it must not end the wait.
        {.name = "ALineTypedAheadIsDropped", .typed_ahead = "6 7 8 9 10\n"},
        {.name = "AKeyTypedAheadIsDropped", .typed_ahead = "z"},
        {.name = "CtrlSIsAKey", .key = "\x13"},
        {.name = "CtrlQIsAKey", .key = "\x11"},
        // Left to wait for four bytes at a time (`stty min 4`), one-key mode still ends at one.
        {.name = "AMinimumOfFourBytesFoundStillEndsAtOneKey",
         .found_settings = [](termios& settings) { settings.c_cc[VMIN] = 4; }},
        // An arrow key sends several bytes: none of them is left behind.
        {.name = "AnArrowKeyIsOneKey", .key = "\x1b[A"},
        // As under nohup: a signal ignored when the program started stays ignored.
        {.name = "AnIgnoredHangupChangesNothing",
         .before_exec = [] { std::signal(SIGHUP, SIG_IGN); },
         .signal_at_prompt = SIGHUP,
         .signal_ignored = true},
        {.name = "AnIgnoredSIGUSR1ChangesNothing",
         .before_exec = [] { std::signal(SIGUSR1, SIG_IGN); },
         .signal_at_prompt = SIGUSR1,
         .signal_ignored = true},
        // Blocked when the program started, it stays blocked: held back, it ends nothing.
        {.name = "ABlockedSIGUSR1ChangesNothing",
         .before_exec =
             [] {
                 sigset_t user_signal;
                 sigemptyset(&user_signal);
                 sigaddset(&user_signal, SIGUSR1);
                 sigprocmask(SIG_BLOCK, &user_signal, nullptr);
             },
         .signal_at_prompt = SIGUSR1,
         .signal_ignored = true},
        // Ignored only around its own write, SIGPIPE is as found in the wait.
        {.name = "AnIgnoredSIGPIPEChangesNothing",
         .before_exec = [] { std::signal(SIGPIPE, SIG_IGN); },
         .signal_at_prompt = SIGPIPE,
         .signal_ignored = true},
        // Started on a terminal of its own, the program's process group is
        // orphaned: Ctrl-Z cannot stop it there, and the wait goes on.
        {.name = "CtrlZWhereNothingCanStopItChangesNothing", .typed_at_prompt = "\x1a"},
        // A continuing without a stop: no second prompt, no input dropped.
        // The system drops it without waking the program.
        {.name = "ContinuedWithoutAStopChangesNothing",
         .signal_at_prompt = SIGCONT,
         .signal_times = 3,
         .signal_ignored = true},
        // Nor does it take the settings that `stty -F` changed from outside
        // as the ones to put back.
        {.name = "ContinuedWithoutAStopAfterAChangeFromOutsideChangesNothing",
         .changed_at_prompt = [](termios& settings) { settings.c_cc[VINTR] = 'X' & 0x1f; },
         .signal_at_prompt = SIGCONT,
         .signal_ignored = true},
    };
    // Every signal whose default action ends the process.
    std::vector<int> ending(std::begin(ending_signals), std::end(ending_signals));
    ending.insert(ending.end(), std::begin(fault_signals), std::end(fault_signals));
    ending.insert(ending.end(), {SIGRTMIN, SIGRTMIN + 5, SIGRTMAX});
    for (const int signal_number : ending) {
        cases.push_back({.name = "EndedBy" + signal_case_name(signal_number),
                         .signal_at_prompt = signal_number,
                         .still_waits = false,
                         .key = "",
                         .ending_signal = signal_number});
    }
    return cases;
}

// The case's name is all that a test's name needs of it.
void PrintTo(const AtTheTerminal& run, std::ostream* out)
{
    *out << run.name;
}

class PauseAtATerminal : public testing::TestWithParam<AtTheTerminal> {};

TEST_P(PauseAtATerminal, WaitsForOneKeyAndLeavesTheTerminalAsFound)
{
    const AtTheTerminal& run = GetParam();
    if (run.signal_at_prompt == SIGRTMAX && !program_launcher().empty()) {
        GTEST_SKIP() << "qemu-user keeps the highest real-time signal for itself";
    }
    if (testkit::sanitized && std::ranges::count(fault_signals, run.signal_at_prompt) != 0) {
        GTEST_SKIP() << "AddressSanitizer handles the signals of a fault itself";
    }
    Process paused(at_a_terminal(run.input, run.output, run.before_exec, run.found_settings));
    paused.feed("1 2 3 4 5\n" + run.typed_ahead);
    const std::string shown = paused.screen_until(prompt);
    ASSERT_NE(shown.find(prompt), std::string::npos) << shown;
    const bool output_shown = run.output == Output::terminal;
    if (output_shown) {
        EXPECT_EQ(shown.find(prompt), shown.find(line_shown) + line_shown.size()) << "not the line, then the prompt:\n"
                                                                                  << shown;
    } else {
        EXPECT_EQ(shown.find(line_shown), std::string::npos) << shown;
    }

    ASSERT_TRUE(waits_again(paused.pid()));
    const long slept = times_it_slept(paused.pid());
    paused.feed(run.typed_at_prompt);
    termios changed{};
    if (run.changed_at_prompt != nullptr && tcgetattr(paused.terminal(), &changed) == 0) {
        run.changed_at_prompt(changed);
        tcsetattr(paused.terminal(), TCSANOW, &changed);
    }
    for (int i = 0; i < run.signal_times && run.signal_at_prompt != 0; ++i) {
        kill(paused.pid(), run.signal_at_prompt);
    }
    const bool woken = !run.typed_at_prompt.empty() || (run.signal_at_prompt != 0 && !run.signal_ignored);
    if (run.still_waits) {
        EXPECT_TRUE(waits_again(paused.pid(), woken ? slept : -1, run.signal_ignored ? run.signal_at_prompt : 0))
            << "the wait ended without a key";
    }
    paused.feed(run.key);
    const Ended ended = paused.wait(ample);
    if (run.ending_signal == 0) {
        EXPECT_TRUE(ended.exited_with_zero()) << wait_status_text(ended.wait_status);
    } else {
        EXPECT_TRUE(WIFSIGNALED(ended.wait_status) && WTERMSIG(ended.wait_status) == run.ending_signal)
            << wait_status_text(ended.wait_status);
    }
    EXPECT_TRUE(settings_as_before(paused, run.found_settings));
    // Nothing echoed, the prompt once, and the line ended where a key ended
    // the wait. (An emulator tells on the terminal of a signal that dumps core.)
    const std::string screen_end = (output_shown ? line_shown : "") + prompt + (run.ending_signal == 0 ? "\r\n" : "");
    // The terminal may hand on the last bytes a moment after the program has
    // ended: they are waited for, not looked for once.
    if (run.ending_signal == 0 || program_launcher().empty()) {
        const std::string screen =
            paused.screen_until([&screen_end](const std::string& shown) { return shown.ends_with(screen_end); }, ample);
        EXPECT_TRUE(screen.ends_with(screen_end)) << screen;
    }
    if (run.ending_signal == 0) {
        EXPECT_EQ(left_for_the_next_reader(paused), "\n");
    }
    if (!output_shown) {
        EXPECT_EQ(ended.output, "3+,-4.39557\n");
    }
}

INSTANTIATE_TEST_SUITE_P(, PauseAtATerminal, testing::ValuesIn(at_the_terminal_cases()),
                         [](const testing::TestParamInfo<AtTheTerminal>& info) { return info.param.name; });

// A terminal that is not the process's controlling one is another
// session's: `setsid fivesum` at a shell's prompt, with no controlling
// terminal, or `fivesum < /dev/pts/3` typed at another terminal. The pause
// leaves it alone: no prompt, no wait, nothing typed dropped, the settings
// untouched.
class PauseAtATerminalNotItsOwn : public testing::TestWithParam<bool> {};

TEST_P(PauseAtATerminalNotItsOwn, EndsAtOnceAndLeavesItAlone)
{
    const bool controlling_another = GetParam();
    int other_master = -1;
    int other = -1;
    Launch launch = at_a_terminal(Input::terminal_not_controlling);
    if (controlling_another) {
        ASSERT_EQ(openpty(&other_master, &other, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
        launch.before_exec = [other, no_core = launch.before_exec] {
            no_core();
            ioctl(other, TIOCSCTTY, 0);
        };
    }
    Process paused(launch);
    paused.feed("1 2 3 4 5\nz");
    const Ended ended = paused.wait(ample);
    EXPECT_TRUE(ended.exited_with_zero()) << wait_status_text(ended.wait_status);
    EXPECT_TRUE(settings_as_before(paused));
    EXPECT_EQ(left_for_the_next_reader(paused), "z\n");
    // The line, then only the echo of the line end just typed. The echo of
    // the `z` typed ahead comes before the line or after it, as the terminal
    // gets to it.
    const auto without_typed_ahead = [](std::string shown) {
        if (const std::size_t at = shown.rfind('z'); at != std::string::npos) {
            shown.erase(at, 1);
        }
        return shown;
    };
    const std::string screen_end = line_shown + "\r\n";
    const std::string screen = paused.screen_until(
        [&](const std::string& shown) { return without_typed_ahead(shown).ends_with(screen_end); }, ample);
    EXPECT_TRUE(without_typed_ahead(screen).ends_with(screen_end)) << screen;
    if (controlling_another) {
        close(other);
        close(other_master);
    }
}

INSTANTIATE_TEST_SUITE_P(, PauseAtATerminalNotItsOwn, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "WithAnotherControllingTerminal" : "InASessionWithNone";
});

// Ctrl-C pressed twice, or a second signal from a script close behind the
// first: the second must neither cut in before the first has put the
// terminal back nor take its place as the cause. Each pair is sent the lower
// number first, the one the system delivers first when both are waiting, so
// that the first always ends the run. The gaps, 0 to 40 µs in four runs side
// by side, span the time the first takes to end it.
struct Gaps {
    int shortest;  // µs
    int longest;
};

void PrintTo(const Gaps& gaps, std::ostream* out)
{
    *out << gaps.shortest << " to " << gaps.longest << " µs";
}

struct SignalPair {
    int first;
    int second;
};

constexpr SignalPair signal_pairs[] = {
    {SIGINT, SIGINT}, {SIGINT, SIGTERM}, {SIGHUP, SIGINT}, {SIGHUP, SIGTERM}, {SIGUSR1, SIGUSR2},
};

class PauseSignalledTwice : public testing::TestWithParam<Gaps> {};

TEST_P(PauseSignalledTwice, TheFirstEndsTheRunAndTheTerminalIsAsFound)
{
    const std::vector<std::string> launcher = program_launcher();
    if (!launcher.empty() && std::filesystem::path(launcher.front()).filename() == "qemu-riscv64") {
        GTEST_SKIP() << "qemu-riscv64 lets a second signal's handler into the first's, whose mask it ignores";
    }
    const Gaps gaps = GetParam();
    const int runs = launcher.empty() ? 80 : 20;
    constexpr int at_once = 10;
    for (int first_run = 0; first_run < runs; first_run += at_once) {
        std::deque<Process> batch;
        for (int i = 0; i < at_once; ++i) {
            batch.emplace_back(at_a_terminal()).feed("1 2 3 4 5\n");
        }
        std::vector<std::chrono::microseconds> gap;
        for (int i = 0; i < at_once; ++i) {
            Process& paused = batch[static_cast<std::size_t>(i)];
            const SignalPair pair = signal_pairs[static_cast<std::size_t>(first_run + i) % std::size(signal_pairs)];
            ASSERT_NE(paused.screen_until(prompt).find(prompt), std::string::npos);
            gap.emplace_back(gaps.shortest + (first_run + i) % (gaps.longest - gaps.shortest + 1));
            kill(paused.pid(), pair.first);
            for (const auto sent = std::chrono::steady_clock::now();
                 std::chrono::steady_clock::now() - sent < gap.back();) {
            }
            kill(paused.pid(), pair.second);
        }
        for (int i = 0; i < at_once; ++i) {
            Process& paused = batch[static_cast<std::size_t>(i)];
            const SignalPair pair = signal_pairs[static_cast<std::size_t>(first_run + i) % std::size(signal_pairs)];
            const std::string sent = signal_case_name(pair.first) + " then " + signal_case_name(pair.second) + ", "
                + std::to_string(gap[static_cast<std::size_t>(i)].count()) + " µs apart";
            const int status = paused.wait(ample).wait_status;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == pair.first)
                << wait_status_text(status) << "; " << sent;
            EXPECT_TRUE(settings_as_before(paused)) << sent;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, PauseSignalledTwice, testing::Values(Gaps{0, 9}, Gaps{10, 19}, Gaps{20, 29}, Gaps{30, 40}),
                         [](const testing::TestParamInfo<Gaps>& info) {
                             return "From" + std::to_string(info.param.shortest) + "To"
                                 + std::to_string(info.param.longest) + "Microseconds";
                         });

// A call cut short by a signal (EINTR) is made again, wherever it comes in
// the pause: strace fails each call of each kind in turn.
class PauseInterrupted : public testing::TestWithParam<std::string> {};

TEST_P(PauseInterrupted, AtEachCallTheRunIsAsUninterrupted)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace, and the program run without an emulator";
    }
    const std::string& call = GetParam();
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("fivesum_pause_" + call + std::to_string(getpid()))).string();
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(call + " number " + std::to_string(nth) + " fails");
        Launch launch = at_a_terminal();
        launch.command = {strace,
                          "-o",
                          trace,
                          "-e",
                          "trace=" + call,
                          "-e",
                          "inject=" + call + ":error=EINTR:when=" + std::to_string(nth),
                          program};
        launch.environment = traced_environment;
        Process paused(launch);
        paused.feed("1 2 3 4 5\nz");
        ASSERT_NE(paused.screen_until(prompt).find(line_shown + prompt), std::string::npos);
        EXPECT_TRUE(waits_again(paused.pid())) << "the wait ended without a key";
        paused.feed("x");
        const Ended ended = paused.wait(ample);
        EXPECT_TRUE(ended.exited_with_zero()) << wait_status_text(ended.wait_status);
        EXPECT_TRUE(settings_as_before(paused));
        EXPECT_TRUE(paused.screen_until(prompt + "\r\n").ends_with(line_shown + prompt + "\r\n"));
        EXPECT_EQ(left_for_the_next_reader(paused), "\n");
        const std::string calls = contents_of(trace);
        if (calls.find("(INJECTED)") == std::string::npos) {
            EXPECT_GT(nth, 1) << "no " << call << " at all:\n" << calls;
            break;
        }
    }
    std::filesystem::remove(trace);
}

// The terminal calls (ioctl), the wait, and the writes of the line and the prompt.
INSTANTIATE_TEST_SUITE_P(, PauseInterrupted, testing::Values("ioctl", "epoll_pwait", "write"));

// The terminal goes away in the wait (its window closed, the line dropped):
// the calls on it fail from then on, and the pause ends instead of trying
// them again. The test holds the terminal's other side, to close it.
class PauseHungUp : public testing::TestWithParam<bool> {};

TEST_P(PauseHungUp, EndsOnceTheTerminalHasGone)
{
    const bool hangup_ignored = GetParam();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // A hang-up sends SIGCONT as well. In the sanitizers' build one that
    // comes just after the key ends LeakSanitizer's check at the exit, which
    // stops the process's threads with SIGSTOP and waits for each stop: the
    // SIGCONT discards a stop not yet taken, and the check waits for ever.
    // So the check is off here, and only here.
    Process paused({.command = {program},
                    .environment = {"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"},
                    .input = Input::pipe,
                    .before_exec = [slave, hangup_ignored] {
                        const rlimit no_core{0, 0};
                        setrlimit(RLIMIT_CORE, &no_core);
                        std::signal(SIGHUP, hangup_ignored ? SIG_IGN : SIG_DFL);
                        setsid();
                        ioctl(slave, TIOCSCTTY, 0);
                        dup2(slave, STDIN_FILENO);
                    }});
    close(slave);
    const std::string numbers = "1 2 3 4 5\n";
    ASSERT_EQ(::write(master, numbers.data(), numbers.size()), static_cast<ssize_t>(numbers.size()));
    std::string shown;
    read_until(
        master, shown, [](const std::string& text) { return text.find(prompt) != std::string::npos; },
        std::chrono::seconds(30));
    ASSERT_NE(shown.find(prompt), std::string::npos) << shown;
    ASSERT_TRUE(waits_again(paused.pid()));
    close(master);
    const Ended ended = paused.wait(ample);
    // Closing the other side wakes the wait before the kernel sends SIGHUP:
    // the pause may end first, and then exits 0 before the signal comes.
    const bool by_hangup = WIFSIGNALED(ended.wait_status) && WTERMSIG(ended.wait_status) == SIGHUP;
    EXPECT_TRUE(ended.exited_with_zero() || (by_hangup && !hangup_ignored)) << wait_status_text(ended.wait_status);
    EXPECT_EQ(ended.output, "3+,-4.39557\n");
}

INSTANTIATE_TEST_SUITE_P(, PauseHungUp, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "WithSIGHUPIgnored" : "BySIGHUP";
});

}  // namespace
}  // namespace fivesum::test_support
