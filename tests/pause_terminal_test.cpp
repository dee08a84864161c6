// The pause at a terminal, through a pseudo-terminal: the line comes first,
// then the prompt; the program waits for one key pressed after the prompt;
// the terminal is left as it was found, whether a key, a signal or a stop
// and a continuing come in the wait.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <regex>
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

bool exited_with_zero(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr auto a_while = std::chrono::milliseconds(300);
// Far more than a key press takes to end the wait, even on a loaded machine.
constexpr auto ample = std::chrono::seconds(20);

// The wait still on, one key ends it: status 0, the terminal as found.
void expect_a_key_to_end_the_wait(Process& paused)
{
    paused.feed("x");
    const int status = paused.wait(ample).wait_status;
    EXPECT_TRUE(exited_with_zero(status)) << "wait status " << status;
    EXPECT_TRUE(settings_as_before(paused));
}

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
    EXPECT_TRUE(exited_with_zero(status)) << "wait status " << status;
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

// Whoever started the program may have left the terminal non-blocking; the
// wait is for a key all the same.
TEST(PauseAtATerminal, ANonBlockingTerminalIsWaitedFor)
{
    Launch launch = at_a_terminal();
    launch.before_exec = [] { fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK); };
    Process paused(launch);
    paused.feed("1 2 3 4 5\n");
    ASSERT_NE(paused.screen_until(prompt).find("3+,-4.39557\r\n" + prompt), std::string::npos);
    EXPECT_TRUE(paused.running_after(a_while)) << "returned without a key";

    expect_a_key_to_end_the_wait(paused);
}

// A pasted second line, or a key typed while the line was being worked out,
// comes before the prompt: it must not end the wait.
TEST(PauseAtATerminal, WhatWasTypedBeforeThePromptDoesNotEndTheWait)
{
    for (const char* typed_ahead : {"6 7 8 9 10\n", "z"}) {
        SCOPED_TRACE(typed_ahead);
        Process paused(at_a_terminal());
        paused.feed(std::string("1 2 3 4 5\n") + typed_ahead);
        paused.screen_until(prompt);
        EXPECT_TRUE(paused.running_after(a_while)) << "the typed-ahead input ended the wait";

        expect_a_key_to_end_the_wait(paused);
    }
}

TEST(PauseAtATerminal, CtrlSAndCtrlQAreKeysLikeAnyOther)
{
    for (const char* key : {"\x13", "\x11"}) {
        SCOPED_TRACE(key[0] == '\x13' ? "Ctrl-S" : "Ctrl-Q");
        Process paused(at_a_terminal());
        paused.feed("1 2 3 4 5\n");
        paused.screen_until(prompt);
        ASSERT_TRUE(paused.running_after(a_while));

        paused.feed(key);
        const int status = paused.wait(ample).wait_status;
        EXPECT_TRUE(exited_with_zero(status)) << "wait status " << status;
        EXPECT_TRUE(paused.screen_until(prompt + "\r\n").ends_with(prompt + "\r\n"));
        EXPECT_TRUE(settings_as_before(paused));
    }
}

// The program's process id, which it tells just before the exec; and no core
// files from the signals that would dump one.
class ToldProcessId {
public:
    ToldProcessId()
    {
        if (pipe2(ends_, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
        }
    }
    ~ToldProcessId()
    {
        close(ends_[0]);
        close(ends_[1]);
    }

    Launch launch(int ignored_signal = 0) const
    {
        Launch launch = at_a_terminal();
        launch.before_exec = [told = ends_[1], ignored_signal] {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (ignored_signal != 0) {
                std::signal(ignored_signal, SIG_IGN);
            }
            const pid_t self = getpid();
            [[maybe_unused]] const ssize_t written = ::write(told, &self, sizeof self);
        };
        return launch;
    }

    pid_t get() const
    {
        pid_t told = -1;
        return ::read(ends_[0], &told, sizeof told) == sizeof told ? told : -1;
    }

private:
    int ends_[2] = {-1, -1};
};

// Every signal whose default action ends the process, sent during the wait.
TEST(PauseAtATerminal, EverySignalThatEndsTheProgramLeavesTheTerminalAsFound)
{
    const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,  SIGPROF, SIGVTALRM,
                          SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT, SIGABRT, SIGTRAP, SIGSYS,   SIGILL,  SIGRTMIN,
                          SIGRTMIN + 5, SIGRTMAX};
    for (const int signal_number : ending) {
        if (signal_number == SIGRTMAX && !program_launcher().empty()) {
            continue;  // qemu-user keeps the highest real-time signal for itself
        }
        SCOPED_TRACE(strsignal(signal_number));
        const ToldProcessId told;
        Process paused(told.launch());
        const pid_t pid = told.get();
        ASSERT_GT(pid, 0);
        paused.feed("1 2 3 4 5\n");
        ASSERT_NE(paused.screen_until(prompt).find(prompt), std::string::npos);

        kill(pid, signal_number);
        const int status = paused.wait(ample).wait_status;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "wait status " << status;
        EXPECT_TRUE(settings_as_before(paused));
    }
}

// As under nohup: a signal ignored when the program started stays ignored.
TEST(PauseAtATerminal, AnIgnoredSignalDoesNotEndTheWait)
{
    for (const int signal_number : {SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signal_number));
        const ToldProcessId told;
        Process paused(told.launch(signal_number));
        const pid_t pid = told.get();
        ASSERT_GT(pid, 0);
        paused.feed("1 2 3 4 5\n");
        ASSERT_NE(paused.screen_until(prompt).find(prompt), std::string::npos);

        kill(pid, signal_number);
        EXPECT_TRUE(paused.running_after(a_while));
        expect_a_key_to_end_the_wait(paused);
    }
}

// Started on a terminal of its own, the program's process group is orphaned:
// Ctrl-Z cannot stop it there, and the wait goes on as if nothing happened.
TEST(PauseAtATerminal, CtrlZWhereNothingCanStopItChangesNothing)
{
    Process paused(at_a_terminal());
    paused.feed("1 2 3 4 5\n");
    ASSERT_NE(paused.screen_until(prompt).find(prompt), std::string::npos);

    paused.feed("\x1a");
    EXPECT_TRUE(paused.running_after(a_while));
    paused.feed("x");
    const int status = paused.wait(ample).wait_status;
    EXPECT_TRUE(exited_with_zero(status)) << "wait status " << status;
    EXPECT_TRUE(paused.screen_until(prompt + "\r\n").ends_with("3+,-4.39557\r\n" + prompt + "\r\n")) << "the prompt showed twice";
    EXPECT_TRUE(settings_as_before(paused));
}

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
                  .environment = {"PATH=/usr/bin:/bin", "PS1=shell> ", "TERM=dumb", "HISTFILE=/dev/null", "FIVESUM=" + program,
                                  "LAUNCHER=" + launcher_words()},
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
        std::string pattern;
        for (const char c : wanted) {
            if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) {
                pattern += '\\';
            }
            pattern += c;
        }
        const std::optional<std::smatch> shown = await(std::regex(pattern), wanted);
        return shown ? std::optional(shown->prefix().str()) : std::nullopt;
    }

    // What a command writes as `name-...-end`, the dots matching `value`.
    std::optional<std::string> told(const std::string& name, const std::string& value)
    {
        const std::optional<std::smatch> shown = await(std::regex(name + "-(" + value + ")-end"), name);
        return shown ? std::optional(shown->str(1)) : std::nullopt;
    }

    // The settings the shell gives the commands it runs.
    std::optional<std::string> settings()
    {
        if (!shows("shell> ")) {
            return std::nullopt;
        }
        type("echo settings-$(stty -g)-end\n");
        return told("settings", "[0-9a-f:]+");
    }

    int end()
    {
        type("exit\n");
        return shell_.wait(std::chrono::seconds(30)).wait_status;
    }

private:
    std::optional<std::smatch> await(const std::regex& pattern, const std::string& what)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            screen_ = shell_.screen_until(never_shown, std::chrono::milliseconds(20));
            std::smatch match;
            if (std::regex_search(screen_.cbegin() + static_cast<std::ptrdiff_t>(seen_), screen_.cend(), match, pattern)) {
                seen_ += static_cast<std::size_t>(match.position(0) + match.length(0));
                return match;
            }
            if (std::chrono::steady_clock::now() >= until) {
                ADD_FAILURE() << "never showed \"" << what << "\"; the screen after the last step:\n" << screen_.substr(seen_);
                return std::nullopt;
            }
        }
    }

    static constexpr const char* never_shown = "\x7f\x7f\x7f";
    Process shell_;
    std::string screen_;  // what the matches point into
    std::size_t seen_ = 0;
};

// Ctrl-Z typed, or a stop signal sent to the program.
struct Stop {
    const char* name;
    int sent_signal;  // 0 for Ctrl-Z
};

void stop_at_the_prompt_and_continue(const std::vector<std::string>& shell, Stop stop)
{
    ShellSession session(shell);
    const std::optional<std::string> found = session.settings();
    ASSERT_TRUE(found);
    ASSERT_TRUE(session.shows("shell> "));
    session.type("sh -c 'echo pid-$$-end; exec $LAUNCHER \"$FIVESUM\"'\n");
    const std::optional<std::string> pid = session.told("pid", "[0-9]+");
    ASSERT_TRUE(pid);
    session.type("1 2 3 4 5\n");
    ASSERT_TRUE(session.shows(prompt));

    if (stop.sent_signal == 0) {
        session.type("\x1a");
    } else {
        kill(std::stoi(*pid), stop.sent_signal);
    }
    ASSERT_TRUE(session.shows("Stopped"));
    EXPECT_EQ(session.settings(), found) << "while stopped";

    ASSERT_TRUE(session.shows("shell> "));
    session.type("fg\n");
    ASSERT_TRUE(session.shows(prompt)) << "the prompt did not show again";
    session.type("k");
    const std::optional<std::string> after_the_key = session.shows("shell> ");
    ASSERT_TRUE(after_the_key) << "one key did not end the wait";
    EXPECT_EQ(after_the_key->find('k'), std::string::npos) << "the key was echoed";
    session.type("echo status-$?-end\n");
    EXPECT_EQ(session.told("status", "[0-9]+"), "0");
    EXPECT_EQ(session.settings(), found) << "afterwards";
    EXPECT_TRUE(exited_with_zero(session.end()));
}

TEST(PauseUnderJobControl, StoppedAtThePromptThenContinuedItWaitsForAKeyAgain)
{
    // bash puts its own settings back when a job stops; dash leaves the terminal as the job left it.
    const std::vector<std::string> shells[] = {{"bash", "--norc", "--noprofile", "-i"}, {"dash", "-i"}};
    for (const std::vector<std::string>& shell : shells) {
        for (const Stop stop : {Stop{"Ctrl-Z", 0}, Stop{"SIGTTIN", SIGTTIN}, Stop{"SIGTTOU", SIGTTOU}}) {
            SCOPED_TRACE(shell[0] + ", " + stop.name);
            stop_at_the_prompt_and_continue(shell, stop);
        }
    }
}

}  // namespace
}  // namespace fivesum::testing
