// The pause under a shell's job control: a stop and a continuing in the
// wait, and a pause outside the foreground, which leaves the terminal alone
// until its job is brought back, or ends once its shell has gone.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "paused_at_a_terminal.h"
#include "process_runner.h"
#include "process_state.h"
#include "shell_session.h"

namespace fivesum::test_support {
namespace {

// Each of the process's threads: an emulator runs threads of its own beside
// the program's.
std::vector<pid_t> threads_of(pid_t pid)
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        threads.push_back(std::stoi(task.path().filename().string()));
    }
    return threads;
}

// Waits until the process has stopped since it last slept `slept` times:
// a new stop, not the one it may still be in; and stopped whole, since the
// system counts a job as stopped only once every thread is, and a shell that
// exits before then leaves an orphaned job stopped for good, with nothing
// sent to continue it.
bool stops_anew(pid_t pid, long slept)
{
    return eventually([pid, slept] {
        const std::vector<pid_t> threads = threads_of(pid);
        return state_of(pid) == 'T' && times_it_slept(pid) > slept
            && std::all_of(threads.begin(), threads.end(), [](pid_t thread) { return state_of(thread) == 'T'; });
    });
}

// What /proc tells of a process still there: each thread's state and where
// it waits, and the signals pending, blocked and ignored.
std::string what_it_is_doing(pid_t pid)
{
    std::string told;
    for (const pid_t thread : threads_of(pid)) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/wchan");
        std::string waits_in;
        std::getline(wchan, waits_in);
        told += "thread " + std::to_string(thread) + ": state " + state_of(thread) + ", waiting in " + waits_in + "; ";
    }
    for (const char* line : {"SigPnd", "ShdPnd", "SigBlk", "SigIgn"}) {
        told += std::string(line) + " " + status_line(pid, line) + "; ";
    }
    return told;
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
    std::string key = "k";              // that ends the wait
    std::string wrapper{};              // what the job's command starts the program under
    int continuings_in_background = 1;  // by SIGCONT, each once it has stopped again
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
        // The settings were put back before the stop: what the user sets then
        // is the user's, even where it looks like one-key mode. (bash, zsh
        // and yash give the terminal their own settings once the job ends.)
        if (is_dash || shell == ash || shell == tcsh) {
            cases.push_back(
                {.name = name + "CtrlZThenOneKeyModeSet", .shell = shell, .stty_while_stopped = "-icanon -echo -ixon"});
        }
        // dash leaves one-key mode after a stop the pause cannot catch, and
        // a change made at its prompt is all that tells the pause another
        // program has had the terminal: each setting one-key mode keeps.
        if (is_dash) {
            for (const auto& [change, stty, key] :
                 {std::tuple{"Intr", "intr '^X'", "\x03"}, std::tuple{"Quit", "quit '^X'", "\x1c"},
                  std::tuple{"Ixon", "ixon", "\x13"}, std::tuple{"Opost", "-opost", "k"},
                  std::tuple{"Echo", "echo", "k"}}) {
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
    // `unshare --pid --fork sh -c 'fivesum; :'`: neither the job's process
    // group nor the terminal's foreground one is in the namespace, and both
    // have the number 0 there. (The shell stays, as the namespace's first
    // process, which no signal of its own stops.)
    cases.push_back({.name = "BashCtrlZThenBgInAPidNamespaceOfItsOwn",
                     .shell = bash,
                     .goes_on = GoesOn::by_bg,
                     .wrapper = "unshare --pid --fork sh -c '\"$@\"; :' sh"});
    // Stopped by the system in the background and continued there again.
    cases.push_back({.name = "BashCtrlZThenSIGCONTTwice",
                     .shell = bash,
                     .goes_on = GoesOn::by_sigcont,
                     .continuings_in_background = 2});
    cases.push_back({.name = "BashStartedInTheBackgroundWhereNothingStopsItInAPidNamespaceOfItsOwn",
                     .shell = bash,
                     .signal_options = "--ignore-signal=TTIN,TTOU",
                     .started_in_background = true,
                     .stops_in_background = false,
                     .wrapper = "unshare --pid --fork sh -c '\"$@\"; :' sh"});
    return cases;
}

void PrintTo(const UnderJobControl& job, std::ostream* out)
{
    *out << job.name;
}

std::string start_command(const std::string& signal_options, bool in_background, const std::string& wrapper = "")
{
    // The number in /proc/self, not $$, which a PID namespace numbers anew.
    return wrapper + " sh -c 'read -r pid rest < /proc/self/stat; echo pid-$pid-end; exec env " + signal_options
        + " $LAUNCHER \"$FIVESUM\"'" + (in_background ? " &\n" : "\n");
}

// What `stty` makes of the settings `found`, worked out at the shell's
// prompt and undone there: the terminal stays as the stopped job left it.
std::optional<std::string> settings_changed_from(ShellSession& session, const std::string& found,
                                                 const std::string& stty)
{
    if (!session.shows("shell> ")) {
        return std::nullopt;
    }
    session.type("left=$(stty -g); stty " + found + "; stty " + stty + "; echo settings-$(stty -g)-end; stty $left\n");
    return session.told("settings", "0123456789abcdef:");
}

class PauseUnderJobControl : public testing::TestWithParam<UnderJobControl> {};

TEST_P(PauseUnderJobControl, TheTerminalIsTakenOnlyInTheForegroundAndOneKeyEndsTheWait)
{
    const UnderJobControl& job = GetParam();
    if (access(("/bin/" + job.shell[0]).c_str(), X_OK) != 0) {
        GTEST_SKIP() << job.shell[0] << " is not installed";
    }
    if ((job.shell == bash_in_a_pid_namespace || !job.wrapper.empty())
        && std::system("unshare --pid --fork true 2>/dev/null") != 0) {
        GTEST_SKIP() << "unshare cannot make a PID namespace here (it needs root)";
    }
    ShellSession session(job.shell, program);
    std::optional<std::string> found = session.settings();
    ASSERT_TRUE(found);
    ASSERT_TRUE(session.shows("shell> "));
    session.type(start_command(job.signal_options, job.started_in_background, job.wrapper));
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
        // A stop that cannot be caught shows only in the wait it cuts short:
        // the program is let go on with its prompt, and a slow emulator takes
        // a while from the prompt into the wait.
        ASSERT_TRUE(waits_again(pid)) << "not back in its wait";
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
            // Where the shell left the job's one-key mode in place, the
            // user changed only what the stty names.
            found = job.shell_puts_its_settings_back ? session.settings()
                                                     : settings_changed_from(session, *found, job.stty_while_stopped);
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
            for (int again = 1; again < job.continuings_in_background; ++again) {
                const long slept_again = times_it_slept(pid);
                kill(pid, SIGCONT);
                EXPECT_TRUE(stops_anew(pid, slept_again)) << "continued again in the background, it did not stop";
            }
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

INSTANTIATE_TEST_SUITE_P(, PauseUnderJobControl, testing::ValuesIn(under_job_control_cases()),
                         [](const testing::TestParamInfo<UnderJobControl>& info) { return info.param.name; });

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

class PauseOrphaned : public testing::TestWithParam<Orphaned> {};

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
        ADD_FAILURE() << "still there, in state " << state_of(pid) << " (" << what_it_is_doing(pid) << "); killed";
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

INSTANTIATE_TEST_SUITE_P(, PauseOrphaned, testing::ValuesIn(orphaned_cases),
                         [](const testing::TestParamInfo<Orphaned>& info) { return info.param.name; });

// The terminal of a background job that nothing may stop hangs up (its
// window closed) where the hang-up is ignored: it tells no foreground any
// more, and the pause ends instead of asking it again and again.
TEST(PauseInTheBackgroundHungUp, EndsOnceTheTerminalHasGone)
{
    ShellSession session(bash, program);
    ASSERT_TRUE(session.shows("shell> "));
    session.type("trap '' HUP TTIN TTOU\n");
    ASSERT_TRUE(session.shows("shell> "));
    session.type(start_command("", true));
    const std::optional<std::string> told_pid = session.told("pid", "0123456789");
    ASSERT_TRUE(told_pid);
    const pid_t pid = std::stoi(*told_pid);
    ASSERT_TRUE(session.shows("0+,-0"));
    const long slept = times_it_slept(pid);
    ASSERT_TRUE(eventually([pid, slept] { return times_it_slept(pid) > slept; }));
    session.hang_up();
    if (!has_ended(pid)) {
        ADD_FAILURE() << "still there, in state " << state_of(pid) << "; killed";
        kill(pid, SIGKILL);
    }
}

}  // namespace
}  // namespace fivesum::test_support
