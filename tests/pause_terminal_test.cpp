// The pause at a terminal, through a pseudo-terminal: the line comes first,
// then the prompt; the program waits for one key pressed after the prompt;
// the terminal is left as it was found, whether a key, a signal or a stop
// and a continuing come in the wait; and a pause outside the foreground
// leaves the terminal alone until its job is brought back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace fivesum::testing {
namespace {

const std::string program = FIVESUM_PROGRAM;
const std::string prompt = "Press any key to continue . . . ";
const std::string line_shown = "3+,-4.39557\r\n";

// Long enough for a pause that does not wait as it should to have ended,
// or drawn its prompt again: that takes it a few milliseconds.
constexpr auto a_while = std::chrono::milliseconds(100);
// Far more than a key press takes to end the wait, even on a loaded machine.
constexpr auto ample = std::chrono::seconds(20);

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
    bool still_waits = true;  // after all that, for a while
    std::string key = "x";    // then typed; empty if the run is over by then
    int ending_signal = 0;    // what must end the run; 0 for exit status 0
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

std::vector<AtTheTerminal> at_the_terminal_cases()
{
    std::vector<AtTheTerminal> cases = {
        {.name = "OneKeyEndsTheWait"},
        {.name = "CtrlCEndsIt", .key = "\x03", .ending_signal = SIGINT},
        {.name = "ARedirectedOutputGetsNoPrompt", .output = Output::captured, .key = "\n"},
        // `fivesum < /dev/tty > out`: the prompt still goes to the terminal.
        {.name = "AReadOnlyTerminalGetsThePrompt", .input = Input::terminal_read_only, .output = Output::captured},
        {.name = "ATerminalThatIsNotTheControllingOne", .input = Input::terminal_not_controlling},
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
         .signal_at_prompt = SIGHUP},
        {.name = "AnIgnoredSIGUSR1ChangesNothing",
         .before_exec = [] { std::signal(SIGUSR1, SIG_IGN); },
         .signal_at_prompt = SIGUSR1},
        // Started on a terminal of its own, the program's process group is
        // orphaned: Ctrl-Z cannot stop it there, and the wait goes on.
        {.name = "CtrlZWhereNothingCanStopItChangesNothing", .typed_at_prompt = "\x1a"},
        // A continuing without a stop: no second prompt, no input dropped.
        {.name = "ContinuedWithoutAStopChangesNothing", .signal_at_prompt = SIGCONT, .signal_times = 3},
    };
    // Every signal whose default action ends the process.
    for (const int signal_number :
         {SIGHUP, SIGINT, SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,  SIGVTALRM,    SIGXCPU,
          SIGIO,  SIGPWR, SIGSTKFLT, SIGABRT, SIGTRAP, SIGSYS,  SIGILL,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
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

    paused.feed(run.typed_at_prompt);
    for (int i = 0; i < run.signal_times && run.signal_at_prompt != 0; ++i) {
        kill(paused.pid(), run.signal_at_prompt);
    }
    if (run.still_waits) {
        EXPECT_TRUE(paused.running_after(a_while)) << "the wait ended without a key";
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
    const std::string screen =
        paused.screen_until([](const std::string&) { return false; }, std::chrono::milliseconds(0));
    if (run.ending_signal == 0 || program_launcher().empty()) {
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

// Ctrl-C pressed twice, or a second signal from a script close behind the
// first: the second must not end the process before the first has put the
// terminal back. The gaps, 0 to 40 µs in four runs side by side, span the
// time the first takes to do that.
struct Gaps {
    int shortest;  // µs
    int longest;
};

void PrintTo(const Gaps& gaps, std::ostream* out)
{
    *out << gaps.shortest << " to " << gaps.longest << " µs";
}

class PauseSignalledTwice : public ::testing::TestWithParam<Gaps> {};

TEST_P(PauseSignalledTwice, EveryPairLeavesTheTerminalAsFound)
{
    const Gaps gaps = GetParam();
    const int pairs = program_launcher().empty() ? 80 : 20;
    constexpr int at_once = 10;
    for (int first = 0; first < pairs; first += at_once) {
        std::deque<Process> batch;
        for (int i = 0; i < at_once; ++i) {
            batch.emplace_back(at_a_terminal()).feed("1 2 3 4 5\n");
        }
        std::vector<std::chrono::microseconds> gap;
        for (int i = 0; i < at_once; ++i) {
            Process& paused = batch[static_cast<std::size_t>(i)];
            ASSERT_NE(paused.screen_until(prompt).find(prompt), std::string::npos);
            gap.emplace_back(gaps.shortest + (first + i) % (gaps.longest - gaps.shortest + 1));
            kill(paused.pid(), SIGINT);
            for (const auto sent = std::chrono::steady_clock::now();
                 std::chrono::steady_clock::now() - sent < gap.back();) {
            }
            kill(paused.pid(), SIGINT);
        }
        for (int i = 0; i < at_once; ++i) {
            Process& paused = batch[static_cast<std::size_t>(i)];
            const int status = paused.wait(ample).wait_status;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << wait_status_text(status);
            EXPECT_TRUE(settings_as_before(paused)) << gap[static_cast<std::size_t>(i)].count() << " µs apart";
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
        EXPECT_TRUE(paused.running_after(a_while)) << "the wait ended without a key";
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

// The launcher's words, for the shell to split.
std::string launcher_words()
{
    std::string words;
    for (const std::string& word : program_launcher()) {
        words += word + ' ';
    }
    return words;
}

// An interactive shell on a terminal of its own, the program one of its jobs:
// only so is the program's process group one that a stop signal stops.
class ShellSession {
public:
    explicit ShellSession(const std::vector<std::string>& shell)
        : shell_({.command = shell,
                  .launcher = {},  // the shell is this machine's; the program is started through the launcher
                  .environment = {"PATH=/usr/bin:/bin", "PS1=shell> ", "TERM=dumb", "HISTFILE=/dev/null",
                                  "FIVESUM=" + program, "LAUNCHER=" + launcher_words()},
                  .input = Input::terminal,
                  .output = Output::terminal,
                  .error_output = Output::terminal})
    {
    }

    void type(const std::string& keys) { shell_.feed(keys); }

    // Waits for `wanted` to show after all that was waited for so far, and
    // gives what showed before it.
    std::optional<std::string> shows(const std::string& wanted)
    {
        const std::size_t from = seen_;
        const std::optional<std::size_t> start = await(
            [&wanted](std::string_view screen) -> std::optional<Match> {
                const std::size_t at = screen.find(wanted);
                return at == std::string_view::npos ? std::nullopt : std::optional(Match{at, at + wanted.size()});
            },
            wanted);
        return start ? std::optional(screen_.substr(from, *start - from)) : std::nullopt;
    }

    // What a command writes as `name-...-end`, the dots made of `characters`.
    std::optional<std::string> told(const std::string& name, std::string_view characters)
    {
        const std::string opening = name + "-";
        const std::optional<std::size_t> start = await(
            [&opening, characters](std::string_view screen) -> std::optional<Match> {
                for (std::size_t at = screen.find(opening); at != std::string_view::npos;
                     at = screen.find(opening, at + 1)) {
                    const std::size_t value = at + opening.size();
                    const std::size_t after = std::min(screen.find_first_not_of(characters, value), screen.size());
                    if (after > value && screen.substr(after).starts_with("-end")) {
                        return Match{at, after + 4};
                    }
                }
                return std::nullopt;
            },
            name);
        return start ? std::optional(screen_.substr(*start + opening.size(), seen_ - 4 - *start - opening.size()))
                     : std::nullopt;
    }

    // The settings the shell gives the commands it runs, asked at its next prompt.
    std::optional<std::string> settings()
    {
        if (!shows("shell> ")) {
            return std::nullopt;
        }
        return settings_now();
    }

    // The same, typed at once: the shell reads it once it is ready.
    std::optional<std::string> settings_now()
    {
        type("echo settings-$(stty -g)-end\n");
        return told("settings", "0123456789abcdef:");
    }

    // All that has shown since what was waited for when `mark` was taken.
    std::size_t mark() const { return seen_; }
    std::string since(std::size_t mark) const { return screen_.substr(mark); }

    Ended end()
    {
        type("exit\n");
        return shell_.wait(std::chrono::seconds(30));
    }

private:
    struct Match {
        std::size_t start;
        std::size_t end;
    };

    // Waits for `find` to match in what has shown after all that was waited
    // for so far; gives where the match starts, and moves past its end.
    std::optional<std::size_t> await(const std::function<std::optional<Match>(std::string_view)>& find,
                                     std::string_view what)
    {
        std::optional<Match> found;
        screen_ = shell_.screen_until(
            [&](const std::string& screen) {
                found = find(std::string_view(screen).substr(seen_));
                return found.has_value();
            },
            std::chrono::seconds(30));
        if (!found) {
            ADD_FAILURE() << "never showed \"" << what << "\"; the screen after the last step:\n"
                          << screen_.substr(seen_);
            return std::nullopt;
        }
        const std::size_t start = seen_ + found->start;
        seen_ += found->end;
        return start;
    }

    Process shell_;
    std::string screen_;
    std::size_t seen_ = 0;
};

// The processor time a process has used so far, in clock ticks.
long processor_ticks(const std::string& pid)
{
    std::ifstream stat_file("/proc/" + pid + "/stat");
    std::string stat{std::istreambuf_iterator<char>(stat_file), std::istreambuf_iterator<char>()};
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after the name, which may hold spaces
    std::string field;
    long user = 0;
    long system = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            user = std::stol(field);
        } else if (number == 15) {
            system = std::stol(field);
        }
    }
    return user + system;
}

// A job of an interactive shell: stopped at the prompt and brought back,
// or left to run in the background a while first.
struct UnderJobControl {
    std::string name;
    std::vector<std::string> shell;
    std::string signal_options{};  // for env, how the program starts: ignored or blocked signals
    bool started_in_background = false;
    const char* stop_keys = "\x1a";            // typed at the prompt to stop the program, or
    int stop_signal = 0;                       // sent to it; twice over, with `fg` after each
    bool put_in_background = false;            // after the stop, `bg` before `fg`
    const char* job_state_in_background = "";  // as `jobs` tells it
};

const std::vector<std::string> bash = {"bash", "--norc", "--noprofile", "-i"};
const std::vector<std::string> dash = {"dash", "-i"};

// bash puts its own settings back when a job stops; dash leaves the terminal as the job left it.
const UnderJobControl under_job_control[] = {
    {.name = "BashCtrlZ", .shell = bash},
    {.name = "BashSIGTTIN", .shell = bash, .stop_keys = "", .stop_signal = SIGTTIN},
    {.name = "BashSIGTTOU", .shell = bash, .stop_keys = "", .stop_signal = SIGTTOU},
    // Not to be caught, so seen only in the settings bash has put back.
    {.name = "BashSIGSTOP", .shell = bash, .stop_keys = "", .stop_signal = SIGSTOP},
    {.name = "DashCtrlZ", .shell = dash},
    {.name = "DashSIGTTIN", .shell = dash, .stop_keys = "", .stop_signal = SIGTTIN},
    {.name = "DashSIGTTOU", .shell = dash, .stop_keys = "", .stop_signal = SIGTTOU},
    // In the background the pause stops, as any job that touches its
    // terminal would, by the signal that may stop it; or waits where none
    // may. dash's `jobs` tells which signal stopped the job, bash's does not.
    {.name = "BashCtrlZThenBg", .shell = bash, .put_in_background = true, .job_state_in_background = "Stopped"},
    {.name = "BashCtrlZThenBgWithSIGTTOUIgnored",
     .shell = bash,
     .signal_options = "--ignore-signal=TTOU",
     .put_in_background = true,
     .job_state_in_background = "Stopped"},
    {.name = "DashCtrlZThenBg",
     .shell = dash,
     .put_in_background = true,
     .job_state_in_background = "Stopped (tty output)"},
    {.name = "DashCtrlZThenBgWithSIGTTOUIgnored",
     .shell = dash,
     .signal_options = "--ignore-signal=TTOU",
     .put_in_background = true,
     .job_state_in_background = "Stopped (tty input)"},
    {.name = "DashCtrlZThenBgWithSIGTTOUBlocked",
     .shell = dash,
     .signal_options = "--block-signal=TTOU",
     .put_in_background = true,
     .job_state_in_background = "Stopped (tty input)"},
    {.name = "BashStartedInTheBackgroundWhereNothingStopsIt",
     .shell = bash,
     .signal_options = "--ignore-signal=TTIN,TTOU",
     .started_in_background = true,
     .job_state_in_background = "Running"},
    {.name = "DashStartedInTheBackgroundWhereNothingStopsIt",
     .shell = dash,
     .signal_options = "--ignore-signal=TTIN,TTOU",
     .started_in_background = true,
     .job_state_in_background = "Running"},
};

void PrintTo(const UnderJobControl& job, std::ostream* out)
{
    *out << job.name;
}

class PauseUnderJobControl : public ::testing::TestWithParam<UnderJobControl> {};

TEST_P(PauseUnderJobControl, TheTerminalIsTakenOnlyInTheForegroundAndOneKeyEndsTheWait)
{
    const UnderJobControl& job = GetParam();
    ShellSession session(job.shell);
    const std::optional<std::string> found = session.settings();
    ASSERT_TRUE(found);
    ASSERT_TRUE(session.shows("shell> "));
    session.type("sh -c 'echo pid-$$-end; exec env " + job.signal_options + " $LAUNCHER \"$FIVESUM\"'"
                 + (job.started_in_background ? " &\n" : "\n"));
    const std::optional<std::string> pid = session.told("pid", "0123456789");
    ASSERT_TRUE(pid);

    if (job.started_in_background) {
        // Its reading fails there, and it has written its line before the pause.
        ASSERT_TRUE(session.shows("0+,-0"));
    } else {
        session.type("1 2 3 4 5\n");
        ASSERT_TRUE(session.shows(prompt));
    }
    for (int stop = 0; stop < (job.started_in_background ? 0 : 2); ++stop) {
        SCOPED_TRACE("stop number " + std::to_string(stop + 1));
        session.type(job.stop_keys);
        if (job.stop_signal != 0) {
            kill(std::stoi(*pid), job.stop_signal);
        }
        ASSERT_TRUE(session.shows("Stopped"));
        EXPECT_EQ(session.settings(), found) << "while stopped";
        if (job.put_in_background) {
            break;
        }
        ASSERT_TRUE(session.shows("shell> "));
        session.type("fg\n");
        ASSERT_TRUE(session.shows(prompt)) << "the prompt did not show again";
    }
    if (job.put_in_background || job.started_in_background) {
        if (job.put_in_background) {
            ASSERT_TRUE(session.shows("shell> "));
            session.type("bg\n");
        }
        const std::size_t mark = session.mark();
        const long ticks_before = processor_ticks(*pid);
        // Its line may have come before the shell's prompt or after it.
        EXPECT_EQ(job.started_in_background ? session.settings_now() : session.settings(), found)
            << "in the background";
        session.type("jobs\n");
        EXPECT_TRUE(session.shows(job.job_state_in_background));
        std::this_thread::sleep_for(a_while);
        EXPECT_LE(processor_ticks(*pid) - ticks_before, 2) << "the background wait spins";
        EXPECT_EQ(session.since(mark).find(prompt), std::string::npos) << "the prompt showed in the background";
        ASSERT_TRUE(session.shows("shell> "));
        session.type("fg\n");
        ASSERT_TRUE(session.shows(prompt)) << "the prompt did not show in the foreground";
    }

    session.type("k");
    const std::optional<std::string> after_the_key = session.shows("shell> ");
    ASSERT_TRUE(after_the_key) << "one key did not end the wait";
    EXPECT_EQ(after_the_key->find('k'), std::string::npos) << "the key was echoed";
    session.type("echo status-$?-end\n");
    EXPECT_EQ(session.told("status", "0123456789"), "0");
    EXPECT_EQ(session.settings(), found) << "afterwards";
    EXPECT_TRUE(session.end().exited_with_zero());
}

INSTANTIATE_TEST_SUITE_P(, PauseUnderJobControl, ::testing::ValuesIn(under_job_control),
                         [](const ::testing::TestParamInfo<UnderJobControl>& info) { return info.param.name; });

}  // namespace
}  // namespace fivesum::testing
