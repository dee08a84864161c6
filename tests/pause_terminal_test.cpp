// The pause at a terminal, through a pseudo-terminal: the line comes first,
// then the prompt; the program waits for one key pressed after the prompt;
// the terminal is left as it was found, whether a key, a signal or a stop
// and a continuing come in the wait; and a pause outside the foreground
// leaves the terminal alone until its job is brought back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "process_runner.h"
#include "process_state.h"
#include "shell_session.h"

namespace fivesum::testing {
namespace {

const std::string program = FIVESUM_PROGRAM;
const std::string prompt = "Press any key to continue . . . ";
const std::string line_shown = "3+,-4.39557\r\n";

// Far more than a key press takes to end the wait, even on a loaded machine.
constexpr auto ample = std::chrono::seconds(20);

// Back in its wait: asleep, with every signal sent so far dealt with, and
// where something woke it, asleep since more than `slept_before` times. A
// pause that a signal or a call cut short would have ended instead.
bool waits_again(pid_t pid, long slept_before = -1)
{
    char state = '?';
    eventually([pid, slept_before, &state] {
        state = state_of(pid);
        const std::string pending = status_line(pid, "SigPnd") + status_line(pid, "ShdPnd");
        return state == 'Z' || state == '?'
            || (state == 'S' && pending.find_first_not_of("\t0") == std::string::npos
                && times_it_slept(pid) > slept_before);
    });
    return state == 'S';
}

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

// How the program finds its terminal's settings, where not as a new one has them.
using SettingsChange = void (*)(termios&);

bool settings_as_before(const Process& paused, SettingsChange found_settings = nullptr)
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
Launch at_a_terminal(Input input = Input::terminal, Output output = Output::terminal, void (*before_exec)() = nullptr,
                     SettingsChange found_settings = nullptr)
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
std::string left_for_the_next_reader(Process& ended)
{
    ended.feed("\n");
    std::string left;
    pollfd ready{ended.terminal(), POLLIN, 0};
    char block[256];
    while (left.find('\n') == std::string::npos && poll(&ready, 1, 10'000) == 1) {
        const ssize_t count = ::read(ended.terminal(), block, sizeof block);
        if (count <= 0) {
            break;
        }
        left.append(block, static_cast<std::size_t>(count));
    }
    return left;
}

std::string wait_status_text(int status)
{
    std::ostringstream text;
    if (WIFEXITED(status)) {
        text << "exit status " << WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        text << "ended by " << strsignal(WTERMSIG(status));
    } else {
        text << "wait status " << status;
    }
    return text.str();
}

// One run: the five numbers and `typed_ahead` typed, then something done at
// the prompt, then (unless that ended the run) a key.
struct AtTheTerminal {
    std::string name;
    Input input = Input::terminal;
    Output output = Output::terminal;
    void (*before_exec)() = nullptr;  // how the program finds its signals and descriptors
    SettingsChange found_settings = nullptr;
    std::string typed_ahead{};  // after the numbers, before the prompt shows
    std::string typed_at_prompt{};
    int signal_at_prompt = 0;  // sent, `signal_times` times, after what is typed
    int signal_times = 1;
    bool still_waits = true;      // after all that
    bool signal_ignored = false;  // so that it does not even wake the program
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
        // Ignored only around its own write, SIGPIPE is as found in the wait.
        {.name = "AnIgnoredSIGPIPEChangesNothing",
         .before_exec = [] { std::signal(SIGPIPE, SIG_IGN); },
         .signal_at_prompt = SIGPIPE,
         .signal_ignored = true},
        // Started on a terminal of its own, the program's process group is
        // orphaned: Ctrl-Z cannot stop it there, and the wait goes on.
        {.name = "CtrlZWhereNothingCanStopItChangesNothing", .typed_at_prompt = "\x1a"},
        // A continuing without a stop: no second prompt, no input dropped.
        {.name = "ContinuedWithoutAStopChangesNothing", .signal_at_prompt = SIGCONT, .signal_times = 3},
    };
    // Every signal whose default action ends the process.
    std::vector<int> ending(std::begin(ending_signals), std::end(ending_signals));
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

class PauseAtATerminal : public ::testing::TestWithParam<AtTheTerminal> {};

TEST_P(PauseAtATerminal, WaitsForOneKeyAndLeavesTheTerminalAsFound)
{
    const AtTheTerminal& run = GetParam();
    if (run.signal_at_prompt == SIGRTMAX && !program_launcher().empty()) {
        GTEST_SKIP() << "qemu-user keeps the highest real-time signal for itself";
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
    for (int i = 0; i < run.signal_times && run.signal_at_prompt != 0; ++i) {
        kill(paused.pid(), run.signal_at_prompt);
    }
    const bool woken = !run.typed_at_prompt.empty() || (run.signal_at_prompt != 0 && !run.signal_ignored);
    if (run.still_waits) {
        EXPECT_TRUE(waits_again(paused.pid(), woken ? slept : -1)) << "the wait ended without a key";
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

INSTANTIATE_TEST_SUITE_P(, PauseAtATerminal, ::testing::ValuesIn(at_the_terminal_cases()),
                         [](const ::testing::TestParamInfo<AtTheTerminal>& info) { return info.param.name; });

// A terminal that is not the process's controlling one is another
// session's: `setsid fivesum` at a shell's prompt, with no controlling
// terminal, or `fivesum < /dev/pts/3` typed at another terminal. The pause
// leaves it alone: no prompt, no wait, nothing typed dropped, the settings
// untouched.
class PauseAtATerminalNotItsOwn : public ::testing::TestWithParam<bool> {};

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
    // The line, then only the echo of the line end just typed.
    const std::string screen_end = line_shown + "\r\n";
    const std::string screen =
        paused.screen_until([&screen_end](const std::string& shown) { return shown.ends_with(screen_end); }, ample);
    EXPECT_TRUE(screen.ends_with(screen_end)) << screen;
    if (controlling_another) {
        close(other);
        close(other_master);
    }
}

INSTANTIATE_TEST_SUITE_P(, PauseAtATerminalNotItsOwn, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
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

class PauseSignalledTwice : public ::testing::TestWithParam<Gaps> {};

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

INSTANTIATE_TEST_SUITE_P(, PauseSignalledTwice, ::testing::Values(Gaps{0, 9}, Gaps{10, 19}, Gaps{20, 29}, Gaps{30, 40}),
                         [](const ::testing::TestParamInfo<Gaps>& info) {
                             return "From" + std::to_string(info.param.shortest) + "To"
                                 + std::to_string(info.param.longest) + "Microseconds";
                         });

// A call cut short by a signal (EINTR) is made again, wherever it comes in
// the pause: strace fails each call of each kind in turn.
class PauseInterrupted : public ::testing::TestWithParam<std::string> {};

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
        std::ifstream traced(trace);
        const std::string calls{std::istreambuf_iterator<char>(traced), std::istreambuf_iterator<char>()};
        if (calls.find("(INJECTED)") == std::string::npos) {
            EXPECT_GT(nth, 1) << "no " << call << " at all:\n" << calls;
            break;
        }
    }
    std::filesystem::remove(trace);
}

// The terminal calls (ioctl), the wait, and the writes of the line and the prompt.
INSTANTIATE_TEST_SUITE_P(, PauseInterrupted, ::testing::Values("ioctl", "pselect6", "write"));

// The terminal goes away in the wait (its window closed, the line dropped):
// the calls on it fail from then on, and the pause ends instead of trying
// them again. The test holds the terminal's other side, to close it.
class PauseHungUp : public ::testing::TestWithParam<bool> {};

TEST_P(PauseHungUp, EndsOnceTheTerminalHasGone)
{
    const bool hangup_ignored = GetParam();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    Process paused({.command = {program}, .input = Input::pipe, .before_exec = [slave, hangup_ignored] {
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
    pollfd ready{master, POLLIN, 0};
    char block[256];
    while (shown.find(prompt) == std::string::npos && poll(&ready, 1, 30'000) == 1) {
        const ssize_t count = ::read(master, block, sizeof block);
        if (count <= 0) {
            break;
        }
        shown.append(block, static_cast<std::size_t>(count));
    }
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

INSTANTIATE_TEST_SUITE_P(, PauseHungUp, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "WithSIGHUPIgnored" : "BySIGHUP";
});

// Waits until the process has stopped since it last slept `slept` times:
// a new stop, not the one it may still be in.
bool stops_anew(pid_t pid, long slept)
{
    return eventually([pid, slept] { return state_of(pid) == 'T' && times_it_slept(pid) > slept; });
}

bool has_ended(pid_t pid)
{
    return eventually([pid] {
        const char state = state_of(pid);
        return state == 'Z' || state == '?';
    });
}

const std::vector<std::string> bash = {"bash", "--norc", "--noprofile", "-i"};
const std::vector<std::string> dash = {"dash", "-i"};
const std::vector<std::string> zsh = {"zsh", "-f", "-i"};
const std::vector<std::string> mksh = {"mksh", "-i"};
const std::vector<std::string> ash = {"busybox", "ash", "-i"};
// Reads $ENV only so.
const std::vector<std::string> yash = {"yash", "--posixly-correct", "-i"};
const std::vector<std::string> tcsh = {"tcsh", "-f", "-i"};
const std::vector<std::string> fish = {"fish", "--no-config", "-i", "-C",
                                       "function fish_prompt; printf 'shell> '; end"};
// As in a container: the shell's session began outside the namespace, and
// there getsid() tells 0 for it. /proc stays the outside one, so that the
// program's number there is the test's.
const std::vector<std::string> bash_in_a_pid_namespace = {"unshare", "--pid",       "--fork", "bash",
                                                          "--norc",  "--noprofile", "-i"};

// How a job stopped at the prompt goes on.
enum class GoesOn {
    in_the_foreground,  // `fg`, twice over
    by_bg,              // `bg` once, then `fg`
    by_sigcont,         // a SIGCONT from outside, then `fg`
};

// A job of an interactive shell: stopped at the prompt and brought back, or
// continued in the background first; or started there.
struct UnderJobControl {
    std::string name;
    std::vector<std::string> shell;
    std::string signal_options{};  // for env, how the program starts: ignored or blocked signals
    bool started_in_background = false;
    const char* stop_keys = "\x1a";  // typed at the prompt to stop the program, or
    int stop_signal = 0;             // sent to it
    GoesOn goes_on = GoesOn::in_the_foreground;
    bool stops_in_background = true;  // false where nothing may stop it: it waits
    // false under dash, busybox ash, yash and tcsh after a stop the program
    // cannot catch: they leave the settings as the job had them until the job
    // takes the terminal again
    bool shell_puts_its_settings_back = true;
    // true under yash after such a stop: it keeps the job's settings as its
    // own for every later command, which no program can undo
    bool shell_sets_them_afterwards = false;
    // `stty` arguments typed at the shell's prompt while the job is stopped,
    // once: the settings then are the ones the pause takes the terminal from
    // again, with a new prompt, and puts back.
    std::string stty_while_stopped{};
    std::string key = "k";  // that ends the wait
};

std::vector<UnderJobControl> under_job_control_cases()
{
    std::vector<UnderJobControl> cases;
    for (const auto& [shell_name, shell] :
         {std::pair{"Bash", bash}, std::pair{"Dash", dash}, std::pair{"Zsh", zsh}, std::pair{"Mksh", mksh},
          std::pair{"BusyboxAsh", ash}, std::pair{"Yash", yash}, std::pair{"Tcsh", tcsh}, std::pair{"Fish", fish}}) {
        const std::string name = shell_name;
        const bool is_dash = shell == dash;
        const bool leaves_them = is_dash || shell == ash || shell == yash || shell == tcsh;
        const UnderJobControl rows[] = {
            {.name = name + "CtrlZ", .shell = shell},
            {.name = name + "SIGTTIN", .shell = shell, .stop_keys = "", .stop_signal = SIGTTIN},
            {.name = name + "SIGTTOU", .shell = shell, .stop_keys = "", .stop_signal = SIGTTOU},
            // A stop that cannot be caught is seen only in how the job goes
            // on. The shells' line editors keep the terminal out of line mode and
            // echo at their prompt, as one-key mode is: only the foreground
            // tells the pause that the terminal is no longer its own.
            {.name = name + "SIGSTOPThenBg",
             .shell = shell,
             .stop_keys = "",
             .stop_signal = SIGSTOP,
             .goes_on = GoesOn::by_bg,
             .shell_puts_its_settings_back = !leaves_them,
             .shell_sets_them_afterwards = shell == yash},
            {.name = name + "SIGSTOPThenSIGCONT",
             .shell = shell,
             .stop_keys = "",
             .stop_signal = SIGSTOP,
             .goes_on = GoesOn::by_sigcont,
             .shell_puts_its_settings_back = !leaves_them,
             .shell_sets_them_afterwards = shell == yash},
            // In the background the pause stops, as any job that touches its
            // terminal would, by the signal that may stop it; or waits where
            // none may.
            {.name = name + "CtrlZThenBg", .shell = shell, .goes_on = GoesOn::by_bg},
            {.name = name + "CtrlZThenSIGCONT", .shell = shell, .goes_on = GoesOn::by_sigcont},
            {.name = name + "CtrlZThenBgWithSIGTTOUIgnored",
             .shell = shell,
             .signal_options = "--ignore-signal=TTOU",
             .goes_on = GoesOn::by_bg},
            {.name = name + "CtrlZThenBgWithSIGTTOUBlocked",
             .shell = shell,
             .signal_options = "--block-signal=TTOU",
             .goes_on = GoesOn::by_bg},
            // The continuing is seen whatever SIGCONT's found disposition.
            {.name = name + "CtrlZWithSIGCONTIgnored", .shell = shell, .signal_options = "--ignore-signal=CONT"},
            {.name = name + "CtrlZWithSIGCONTBlocked", .shell = shell, .signal_options = "--block-signal=CONT"},
            {.name = name + "SIGSTOPThenBgWithSIGCONTBlocked",
             .shell = shell,
             .signal_options = "--block-signal=CONT",
             .stop_keys = "",
             .stop_signal = SIGSTOP,
             .goes_on = GoesOn::by_bg,
             .shell_puts_its_settings_back = !leaves_them,
             .shell_sets_them_afterwards = shell == yash},
            {.name = name + "StartedInTheBackgroundWhereNothingStopsIt",
             .shell = shell,
             .signal_options = "--ignore-signal=TTIN,TTOU",
             .started_in_background = true,
             .stops_in_background = false},
        };
        // busybox ash now and then shows no prompt after a `bg` whose job
        // stops again at once (about one run in ten under load), so its rows
        // leave `bg` out.
        std::copy_if(
            std::begin(rows), std::end(rows), std::back_inserter(cases),
            [is_ash = shell == ash](const UnderJobControl& row) { return !is_ash || row.goes_on != GoesOn::by_bg; });
        // Settings changed at the shell's prompt while the job is stopped:
        // Ctrl-C is a key once Ctrl-X interrupts. mksh gives a job back the
        // settings it stopped with, so there the change is mksh's own; under
        // fish the status after Ctrl-C was 0 either way, and fish sets its
        // own settings again once the job has ended.
        if (shell != mksh && shell != fish) {
            cases.push_back({.name = name + "CtrlZThenSettingsChanged",
                             .shell = shell,
                             .stty_while_stopped = "intr '^X' -echoctl",
                             .key = "\x03"});
        }
        // dash leaves one-key mode after a stop the pause cannot catch, and
        // a change made at its prompt is all that tells the pause another
        // program has had the terminal: each setting one-key mode keeps.
        if (is_dash) {
            for (const auto& [change, stty, key] :
                 {std::tuple{"Intr", "intr '^X'", "\x03"}, std::tuple{"Quit", "quit '^X'", "\x1c"},
                  std::tuple{"Ixon", "ixon", "\x13"}, std::tuple{"Opost", "-opost", "k"}}) {
                cases.push_back({.name = name + "SIGSTOPThen" + change + "Changed",
                                 .shell = shell,
                                 .stop_keys = "",
                                 .stop_signal = SIGSTOP,
                                 .shell_puts_its_settings_back = false,
                                 .stty_while_stopped = stty,
                                 .key = key});
            }
        }
        // In the foreground again, with the shell's settings put back. dash,
        // busybox ash and tcsh leave the job's, mksh and fish give them back
        // to it, and there the wait goes on without a new prompt.
        if (!leaves_them && shell != mksh && shell != fish) {
            cases.push_back({.name = name + "SIGSTOP", .shell = shell, .stop_keys = "", .stop_signal = SIGSTOP});
        }
    }
    // A pause in the background of a shell in a PID namespace is not orphaned.
    cases.push_back({.name = "BashInAPidNamespaceStartedInTheBackgroundWhereNothingStopsIt",
                     .shell = bash_in_a_pid_namespace,
                     .signal_options = "--ignore-signal=TTIN,TTOU",
                     .started_in_background = true,
                     .stops_in_background = false});
    return cases;
}

void PrintTo(const UnderJobControl& job, std::ostream* out)
{
    *out << job.name;
}

std::string start_command(const std::string& signal_options, bool in_background)
{
    // The number in /proc/self, not $$, which a PID namespace numbers anew.
    return "sh -c 'read -r pid rest < /proc/self/stat; echo pid-$pid-end; exec env " + signal_options
        + " $LAUNCHER \"$FIVESUM\"'" + (in_background ? " &\n" : "\n");
}

class PauseUnderJobControl : public ::testing::TestWithParam<UnderJobControl> {};

TEST_P(PauseUnderJobControl, TheTerminalIsTakenOnlyInTheForegroundAndOneKeyEndsTheWait)
{
    const UnderJobControl& job = GetParam();
    if (access(("/bin/" + job.shell[0]).c_str(), X_OK) != 0) {
        GTEST_SKIP() << job.shell[0] << " is not installed";
    }
    if (job.shell == bash_in_a_pid_namespace && std::system("unshare --pid --fork true 2>/dev/null") != 0) {
        GTEST_SKIP() << "unshare cannot make a PID namespace here (it needs root)";
    }
    ShellSession session(job.shell, program);
    std::optional<std::string> found = session.settings();
    ASSERT_TRUE(found);
    ASSERT_TRUE(session.shows("shell> "));
    session.type(start_command(job.signal_options, job.started_in_background));
    const std::optional<std::string> told_pid = session.told("pid", "0123456789");
    ASSERT_TRUE(told_pid);
    const pid_t pid = std::stoi(*told_pid);

    if (job.started_in_background) {
        // Its reading fails there, and it has written its line before the pause.
        ASSERT_TRUE(session.shows("0+,-0"));
    } else {
        session.type("1 2 3 4 5\n");
        ASSERT_TRUE(session.shows(prompt));
    }
    const bool twice = job.goes_on == GoesOn::in_the_foreground && job.stty_while_stopped.empty();
    const int stops = job.started_in_background ? 0 : twice ? 2 : 1;
    for (int stop = 0; stop < stops; ++stop) {
        SCOPED_TRACE("stop number " + std::to_string(stop + 1));
        const long slept = times_it_slept(pid);
        session.type(job.stop_keys);
        if (job.stop_signal != 0) {
            kill(pid, job.stop_signal);
        }
        ASSERT_TRUE(stops_anew(pid, slept)) << "it did not stop";
        const std::optional<std::string> while_stopped = session.settings();
        ASSERT_TRUE(while_stopped);
        if (job.shell_puts_its_settings_back) {
            EXPECT_EQ(while_stopped, found) << "while stopped";
        }
        if (!job.stty_while_stopped.empty()) {
            ASSERT_TRUE(session.shows("shell> "));
            session.type("stty " + job.stty_while_stopped + "\n");
            found = session.settings();
            ASSERT_TRUE(found);
        }
        if (job.goes_on != GoesOn::in_the_foreground) {
            break;
        }
        ASSERT_TRUE(session.shows("shell> "));
        session.type("fg\n");
        ASSERT_TRUE(session.shows(prompt)) << "the prompt did not show again";
    }
    if (job.goes_on != GoesOn::in_the_foreground || job.started_in_background) {
        const long slept = times_it_slept(pid);
        const long ticks = processor_ticks(pid);
        if (job.goes_on == GoesOn::by_bg) {
            ASSERT_TRUE(session.shows("shell> "));
            session.type("bg\n");
        } else if (job.goes_on == GoesOn::by_sigcont) {
            kill(pid, SIGCONT);
        }
        const std::size_t mark = session.mark();
        if (job.stops_in_background) {
            EXPECT_TRUE(stops_anew(pid, slept)) << "continued in the background, it did not stop again";
        } else {
            // Three looks at the foreground, each a sleep, and no processor time between them.
            EXPECT_TRUE(eventually([pid, slept] { return times_it_slept(pid) >= slept + 3; }));
            EXPECT_LE(processor_ticks(pid) - ticks, 2) << "the background wait spins";
        }
        // Its line may have come before the shell's prompt or after it.
        const std::optional<std::string> in_background =
            job.started_in_background ? session.settings_now() : session.settings();
        if (job.shell_puts_its_settings_back) {
            EXPECT_EQ(in_background, found) << "in the background";
        }
        // Every key reaches the shell, each typed once the last has shown.
        session.type_one_at_a_time("echo fine-'4'2-end\n", job.shell_puts_its_settings_back);
        EXPECT_EQ(session.told("fine", "0123456789"), "42") << "the shell lost keys";
        EXPECT_EQ(session.since(mark).find(prompt), std::string::npos) << "the prompt showed in the background";
        ASSERT_TRUE(session.shows("shell> "));
        session.type("fg\n");
        ASSERT_TRUE(session.shows(prompt)) << "the prompt did not show in the foreground";
    }

    session.type(job.key);
    const std::optional<std::string> after_the_key = session.shows("shell> ");
    ASSERT_TRUE(after_the_key) << "one key did not end the wait";
    EXPECT_EQ(after_the_key->find(job.key), std::string::npos) << "the key was echoed";
    EXPECT_EQ(session.status(), "0");
    const std::optional<std::string> afterwards = session.settings();
    if (!job.shell_sets_them_afterwards) {
        EXPECT_EQ(afterwards, found) << "afterwards";
    }
    EXPECT_TRUE(session.end().exited_with_zero());
}

INSTANTIATE_TEST_SUITE_P(, PauseUnderJobControl, ::testing::ValuesIn(under_job_control_cases()),
                         [](const ::testing::TestParamInfo<UnderJobControl>& info) { return info.param.name; });

// A background job whose shell has gone, its process group orphaned: nothing
// can bring it to the foreground, and the pause ends, as a read of the
// terminal would fail there. The shell is one started inside another, so that
// the terminal stays.
struct Orphaned {
    std::string name;
    std::vector<std::string> shell;
    std::string signal_options;
    bool stopped_first;  // and disowned, so that the shell leaves it
};

const Orphaned orphaned_cases[] = {
    {.name = "BashWhereNothingStopsIt",
     .shell = bash,
     .signal_options = "--ignore-signal=TTIN,TTOU",
     .stopped_first = false},
    {.name = "DashWhereNothingStopsIt",
     .shell = dash,
     .signal_options = "--ignore-signal=TTIN,TTOU",
     .stopped_first = false},
    // When its group is orphaned a stopped job is sent SIGHUP, here ignored,
    // and SIGCONT.
    {.name = "BashStoppedWithSIGHUPIgnored",
     .shell = bash,
     .signal_options = "--ignore-signal=HUP,TTIN",
     .stopped_first = true},
};

void PrintTo(const Orphaned& job, std::ostream* out)
{
    *out << job.name;
}

class PauseOrphaned : public ::testing::TestWithParam<Orphaned> {};

TEST_P(PauseOrphaned, EndsOnceItsShellHasGone)
{
    const Orphaned& job = GetParam();
    ShellSession session(bash, program);
    const std::optional<std::string> found = session.settings();
    ASSERT_TRUE(found);
    ASSERT_TRUE(session.shows("shell> "));
    std::string inner_shell;
    for (const std::string& word : job.shell) {
        inner_shell += word + ' ';
    }
    session.type(inner_shell + "\n");
    ASSERT_TRUE(session.shows("shell> "));
    session.type(start_command(job.signal_options, true));
    const std::optional<std::string> told_pid = session.told("pid", "0123456789");
    ASSERT_TRUE(told_pid);
    const pid_t pid = std::stoi(*told_pid);
    ASSERT_TRUE(session.shows("0+,-0"));
    if (job.stopped_first) {
        ASSERT_TRUE(stops_anew(pid, 0));
        session.type("disown -a\n");
    } else {
        const long slept = times_it_slept(pid);
        ASSERT_TRUE(eventually([pid, slept] { return times_it_slept(pid) > slept; }));
    }
    session.type("echo exiting-$((6*7))-end\n");
    ASSERT_TRUE(session.told("exiting", "0123456789"));
    ASSERT_TRUE(session.shows("shell> "));
    const std::size_t mark = session.mark();
    session.type("exit\n");
    if (!has_ended(pid)) {
        ADD_FAILURE() << "still there, in state " << state_of(pid) << "; killed";
        kill(pid, SIGKILL);
    }
    EXPECT_EQ(session.settings(), found);
    // No key ended the wait, and no line end follows it onto the screen.
    std::string shown = session.since(mark);
    shown.erase(shown.find("echo settings-"));
    for (std::size_t exit_line = shown.find("exit\r\n"); exit_line != std::string::npos;
         exit_line = shown.find("exit\r\n")) {
        shown.erase(exit_line, 6);
    }
    EXPECT_EQ(shown, "shell> ") << "after the shell's exit, the screen showed:\n" << session.since(mark);
    EXPECT_TRUE(session.end().exited_with_zero());
}

INSTANTIATE_TEST_SUITE_P(, PauseOrphaned, ::testing::ValuesIn(orphaned_cases),
                         [](const ::testing::TestParamInfo<Orphaned>& info) { return info.param.name; });

}  // namespace
}  // namespace fivesum::testing
