// Runs the cross-compiled Windows program under Wine, fed each whole input of
// the shared table, and checks all that a user would see: the result line
// ending in CR LF and nothing else, nothing on standard error, and exit
// status 0; and, at a console, the pause of the command interpreter.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "process_runner.h"
#include "process_state.h"
#include "result_line_cases.h"

extern char** environ;

namespace {

// Wine's own configuration, applied to every Wine process started here, so
// that the tests never touch the user's own prefix and need no display: an
// empty DISPLAY keeps Wine off X, and the overrides stop it offering to
// install Mono and Gecko. WINEPATH is unset, which keeps DLLs of other
// programs out of reach, so a program that needs one fails to start; an
// empty one would put an empty entry first in PATH, where Wine's cmd then
// finds no program by its name.
const std::vector<std::string> wine_settings = {
    "WINEPREFIX=" WINE_PREFIX_DIR,
    "WINEDEBUG=-all,err+virtual",  // silent, but for Wine failing to lay out a new process's memory
    "DISPLAY=",
    "WINEDLLOVERRIDES=mscoree,mshtml=",
};

bool sets_variable(std::string_view entry, std::string_view setting)
{
    const std::size_t name_end = setting.find('=') + 1;
    return entry.substr(0, name_end) == setting.substr(0, name_end);
}

std::vector<std::string> child_environment(const char* exponent_digits)
{
    std::vector<std::string> settings = wine_settings;
    if (exponent_digits != nullptr) {
        settings.push_back(std::string("PRINTF_EXPONENT_DIGITS=") + exponent_digits);
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited = *entry;
        bool replaced = sets_variable(inherited, "PRINTF_EXPONENT_DIGITS=") || sets_variable(inherited, "WINEPATH=");
        for (const std::string& setting : settings) {
            replaced = replaced || sets_variable(inherited, setting);
        }
        if (!replaced) {
            environment.emplace_back(inherited);
        }
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

using fivesum::test_support::contents_of;
using fivesum::test_support::Ended;
using fivesum::test_support::eventually;
using fivesum::test_support::Input;
using fivesum::test_support::Output;
using fivesum::test_support::Process;
using fivesum::test_support::result_line_cases;
using fivesum::test_support::ResultLineCase;
using fivesum::test_support::stopped_in;
using fivesum::test_support::strace_for_the_program;
using fivesum::test_support::wait_status_text;

int exit_status(const Ended& ended)
{
    return WIFEXITED(ended.wait_status) ? WEXITSTATUS(ended.wait_status) : -1;  // -1: it did not exit by itself
}

// For a failure message: how the run ended and all that Wine said, since a
// failure that Wine itself caused shows nowhere else.
std::string how_it_ended(const Ended& ended)
{
    return wait_status_text(ended.wait_status) + ", standard output \"" + ended.output + "\", standard error \""
        + ended.error_output + "\"";
}

// Now and then Wine cannot start a process at all: the fixed address of the
// shared user data is taken in the new address space, and Wine exits with
// status 1 before the program runs. Every Wine process can meet it, the
// cmd.exe of the program's pause too, and says so on standard error. Only
// that failure of Wine's own is run again, and said in the test's log.
constexpr std::string_view wine_could_not_start = "failed to map the shared user data";
constexpr int wine_starts = 3;

// Runs `command` after `launcher`, with `input` on standard input, a pipe fed
// while it runs or a file. Wine's server and services outlive the process
// and inherit its standard output; the captured output is read when the
// process itself has ended.
Ended run(const std::vector<std::string>& launcher, const std::vector<std::string>& command, const std::string& input,
          Input kind, const char* exponent_digits, std::chrono::milliseconds limit = std::chrono::minutes(2))
{
    for (int start = 1;; ++start) {
        Process process({.command = command,
                         .launcher = launcher,
                         .environment = child_environment(exponent_digits),
                         .input = kind,
                         .input_bytes = kind == Input::file ? input : ""});
        if (kind == Input::pipe) {
            process.feed(input);  // the program may leave some unread
        }
        process.close_input();
        Ended ended = process.wait(limit);
        if (start == wine_starts || ended.error_output.find(wine_could_not_start) == std::string::npos) {
            return ended;
        }
        std::printf("Wine could not start the process, run again: %s\n", how_it_ended(ended).c_str());
    }
}

Ended run_under_wine(const ResultLineCase& row, const std::string& input, Input kind)
{
    return run({WINE_PROGRAM}, {FIVESUM_EXE}, input, kind, row.exponent_digits);
}

// What Wine's command interpreter prints for "pause" when standard input is
// not a console, asked of cmd.exe itself rather than written down here. It
// is named by its path, as the C runtime's system() starts it: a bare "cmd"
// would go through Wine's start.exe and ShellExecuteEx, which now and then
// fail while other programs start ("ShellExecuteEx failed: Internal error").
const Ended& pause_alone()
{
    static const Ended ended =
        run({WINE_PROGRAM}, {"C:\\windows\\system32\\cmd.exe", "/c", "pause"}, "", Input::pipe, nullptr);
    return ended;
}

// The ctest fixture that every other test here needs: Wine's first start in
// a new prefix takes a long while.
TEST(WinePrefix, Starts)
{
    const Ended ended = run({}, {WINEBOOT_PROGRAM, "-i"}, "", Input::pipe, nullptr, std::chrono::minutes(15));
    EXPECT_EQ(exit_status(ended), 0) << how_it_ended(ended);
}

// Everything after the result line is compared with this text, so it must
// be something: a pause that printed nothing would hide a missing one.
TEST(WineCommandInterpreter, PauseSaysSomethingAndSucceeds)
{
    const Ended& pause = pause_alone();
    EXPECT_EQ(exit_status(pause), 0) << how_it_ended(pause);
    EXPECT_NE(pause.output, "") << how_it_ended(pause);
}

using WineRun = std::tuple<std::size_t, bool, Input>;  // row, line end appended, how input arrives

class WineResultLine : public testing::TestWithParam<WineRun> {};

TEST_P(WineResultLine, IsAllTheOutputAndExitsZero)
{
    const auto [index, line_end_appended, kind] = GetParam();
    const ResultLineCase row = result_line_cases().at(index);
    const std::string input = line_end_appended ? row.input + "\n" : row.input;
    const Ended ended = run_under_wine(row, input, kind);
    EXPECT_EQ(ended.output, row.expected + "\r\n") << how_it_ended(ended);
    EXPECT_EQ(ended.error_output, "");
    EXPECT_EQ(exit_status(ended), 0) << how_it_ended(ended);
}

// Two runs that share one input file each take their own five numbers, and
// leave the rest for whoever reads next: the first leaves the file right
// after its fifth, though blocks' worth of CR LF line ends come before it,
// and neither's "pause" takes the byte after the fifth number.
TEST(WineSharedInput, TwoRunsTakeFiveNumbersEachAndLeaveTheRest)
{
    std::string line_ends;
    for (int line = 0; line < 100000; ++line) {
        line_ends += "\r\n";
    }
    const std::string both_to_output = "\"$0\" \"$1\" && \"$0\" \"$1\" && exec cat";
    const std::string one_to_output = "\"$0\" \"$1\" && exec cat";
    const std::string two_lines = "3+,-4.39557\r\n8+,-4.39557\r\n";
    struct Case {
        std::string input;
        const std::string& script;
        std::string output;
    };
    const Case cases[] = {
        {line_ends + "1 2 3 4 5\r\n6 7 8 9 10\r\nrest", both_to_output, two_lines + "\r\nrest"},
        {"1 2 3 4 5-6 -7 -8 -9 -10\r\nrest", both_to_output, "3+,-4.39557\r\n-8+,-4.39557\r\n\r\nrest"},
        {"1 2 3 4 5\n", one_to_output, "3+,-4.39557\r\n\n"},  // one byte read past the fifth
    };
    for (const Case& row : cases) {
        const Ended ended =
            run({}, {"/bin/sh", "-c", row.script, WINE_PROGRAM, FIVESUM_EXE}, row.input, Input::file, nullptr);
        const std::string shown = row.script + (row.input.size() <= 40 ? " on " + row.input : "");
        EXPECT_EQ(ended.output, row.output) << shown << ": " << how_it_ended(ended);
        EXPECT_EQ(ended.error_output, "") << shown;
        EXPECT_EQ(exit_status(ended), 0) << shown << ": " << how_it_ended(ended);
    }
}

// A piped input that comes in pieces, each one read of its own, the first a
// single byte: each read counts, however short. The output is a file, which
// the line goes into where it stands.
TEST(WinePipeInPieces, EachReadCountsAndTheOutputFileIsWritten)
{
    const std::string name =
        (std::filesystem::temp_directory_path() / ("fivesum_pieces_" + std::to_string(getpid()))).string();
    const int output_fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Process process({.command = {FIVESUM_EXE},
                     .launcher = {WINE_PROGRAM},
                     .environment = child_environment(nullptr),
                     .input = Input::closed,
                     .output = Output::file,
                     .output_file = output_fd,
                     .before_exec = [&ends] { dup2(ends[0], STDIN_FILENO); }});
    close(ends[0]);
    close(output_fd);
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early must fail the test, not kill it
    for (const std::string_view piece : {"1", " 2 3 4 5"}) {
        int waiting = 0;
        EXPECT_TRUE(eventually([&] { return ioctl(ends[1], FIONREAD, &waiting) == 0 && waiting == 0; }))
            << "the program has not read what the pipe holds";
        EXPECT_EQ(write(ends[1], piece.data(), piece.size()), std::ssize(piece));
    }
    close(ends[1]);
    const Ended ended = process.wait();
    EXPECT_EQ(contents_of(name), "3+,-4.39557\r\n") << how_it_ended(ended);
    EXPECT_EQ(exit_status(ended), 0) << how_it_ended(ended);
    unlink(name.c_str());
}

// Standard input and output one file, in one of the ways a shell makes it,
// run on twice: each line goes at the end of the file, after a CR LF if the
// file has no line end there, so that it covers none of the bytes left for
// the next reader and never joins the last number. The input stays right
// after the readings, unless only white space follows them: then it goes
// past all that was written, so that the next run takes nothing, as it
// would from the file alone.
struct SharedForm {
    const char* name;
    const char* redirections;  // of the file named $2
};

void PrintTo(const SharedForm& form, std::ostream* out)
{
    *out << form.redirections;
}

class WineSharedFile : public testing::TestWithParam<SharedForm> {};

TEST_P(WineSharedFile, TheLineGoesAfterAllThatIsLeftForTheNextReader)
{
    const char* form = GetParam().redirections;
    const std::string first = "3+,-4.39557\r\n";
    const std::string second = "8+,-4.39557\r\n";
    const std::string none = "0+,-0\r\n";
    struct Case {
        std::string contents;
        std::string appended;
        std::string left;  // what whoever reads on takes: `cat`
    };
    const Case cases[] = {
        {"1 2 3 4 5\n6 7 8 9 10\nrest\n", first + second, "\nrest\n" + first + second},
        {"1 2 3 4 5 6 7 8 9 10", "\r\n" + first + second, "\r\n" + first + second},
        {"1 2 3 4 5\r\n", first + none, ""},
        {"", none + none, ""},
    };
    // The file is made anew from the input at each start; the last `cat`
    // writes to the test, not to the file: 3 is the output captured.
    const std::string runs = "cat > \"$2\" && { \"$0\" \"$1\"; \"$0\" \"$1\"; exec cat >&3; } 3>&1 ";
    for (const Case& row : cases) {
        const std::string shown = std::string(form) + " on \"" + row.contents + "\"";
        const std::string name =
            (std::filesystem::temp_directory_path() / ("fivesum_wine_" + std::to_string(getpid()))).string();
        const Ended ended = run({}, {"/bin/sh", "-c", runs + form, WINE_PROGRAM, FIVESUM_EXE, name}, row.contents,
                                Input::file, nullptr);
        const std::string contents = contents_of(name);
        unlink(name.c_str());
        EXPECT_EQ(contents, row.contents + row.appended)
            << shown << ": " << how_it_ended(ended) << "; the pause alone: " << how_it_ended(pause_alone());
        EXPECT_EQ(ended.output, row.left) << shown;
        EXPECT_EQ(ended.error_output, "") << shown;
        EXPECT_EQ(exit_status(ended), 0) << shown << ": " << how_it_ended(ended);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, WineSharedFile,
                         testing::Values(SharedForm{"one_offset", "<> \"$2\" >&0"},
                                         SharedForm{"two_offsets", "< \"$2\" 1<> \"$2\""},
                                         SharedForm{"appending", "< \"$2\" >> \"$2\""}),
                         [](const testing::TestParamInfo<SharedForm>& info) { return info.param.name; });

// The name by which a Windows program finds a file of this machine: Wine's
// drive Z: is the root.
std::string windows_name(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return "Z:" + name;
}

// The records that the appender numbers, `first` to `last` but one, in order.
std::string records(unsigned long first, unsigned long last)
{
    std::string text;
    for (unsigned long number = first; number < last; ++number) {
        char record[32];
        std::snprintf(record, sizeof record, "a%07lu\r\n", number);
        text += record;
    }
    return text;
}

// A second Windows program, the tests' appender, appends records to the
// file, through a handle opened for appending, while the program, its input
// and output that file, is about to write its line there: strace stops the
// program at its tenth seek on the file, after its looks at the file and
// before its write, and lets it go on once records have been appended. The
// line goes after them, whole, and covers none. (Wine itself appends by
// finding the end and then writing there, in two calls, so that a record
// appended in between those two is covered whatever a program does: the
// stop keeps the test clear of that.)
TEST(WineSharedFile, WhatAnotherProgramAppendsMeanwhileStays)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace";
    }
    const std::string readings = "1 2 3 4 5\r\n";
    const std::string line = "3+,-4.39557\r\n";
    const std::string temporary = std::filesystem::temp_directory_path().string();
    const std::string name = temporary + "/fivesum_appended_" + std::to_string(getpid());
    const std::string trace = temporary + "/fivesum_appended_trace_" + std::to_string(getpid());
    std::ofstream(name, std::ios::binary) << readings;
    std::ofstream{trace};
    Process process(
        {.command = {"/bin/sh", "-c", "exec \"$0\" \"$1\" <> \"$2\" >&0", WINE_PROGRAM, FIVESUM_EXE, name},
         .launcher = {strace, "-f", "-o", trace, "-P", name, "--trace=lseek", "--inject=lseek:signal=SIGSTOP:when=10"},
         .environment = child_environment(nullptr),
         .input = Input::pipe});
    pid_t stopped = 0;
    EXPECT_TRUE(eventually([&] { return (stopped = stopped_in(contents_of(trace))) != 0 || !process.running(); }))
        << "never stopped; the trace:\n"
        << contents_of(trace);
    Process appender({.command = {APPENDER_EXE, windows_name(name)},
                      .launcher = {WINE_PROGRAM},
                      .environment = child_environment(nullptr),
                      .input = Input::pipe});
    EXPECT_TRUE(eventually([&] { return !appender.running() || std::filesystem::file_size(name) > readings.size(); }))
        << "the appender never appended";
    appender.close_input();
    const Ended appended = appender.wait();
    if (stopped != 0) {
        kill(stopped, SIGCONT);
    }
    process.close_input();
    const Ended ended = process.wait();
    ASSERT_EQ(exit_status(appended), 0) << how_it_ended(appended);
    EXPECT_EQ(exit_status(ended), 0) << how_it_ended(ended);
    const std::string written = contents_of(name).substr(readings.size());
    const std::string all_appended = records(0, std::stoul(appended.output));
    EXPECT_EQ(written.find(line), all_appended.size()) << appended.output << " records appended";
    EXPECT_TRUE(written.starts_with(all_appended)) << "records covered";
    unlink(name.c_str());
    unlink(trace.c_str());
}

// The calls under the rule for the input's own file, each checked by a
// Windows program of the tests' own, on an input of ten bytes and an output
// of four.
TEST(WineSharedFile, TheCallsAskTheirOwnFileAndLeaveBothWhereTheyStand)
{
    const std::string name =
        (std::filesystem::temp_directory_path() / ("fivesum_contracts_" + std::to_string(getpid()))).string();
    std::ofstream(name + ".in", std::ios::binary) << "0123456789";
    std::ofstream(name + ".out", std::ios::binary) << "abcd";
    const Ended ended = run({WINE_PROGRAM}, {CONTRACTS_EXE, windows_name(name + ".in"), windows_name(name + ".out")},
                            "", Input::pipe, nullptr);
    EXPECT_EQ(ended.error_output, "");
    EXPECT_EQ(exit_status(ended), 0) << how_it_ended(ended);
    unlink((name + ".in").c_str());
    unlink((name + ".out").c_str());
}

// The commands that README.txt shows after the prompt "C:\fivesum> ", each
// with the lines it prints below it, up to the next line that is not indented.
struct ReadMeCommand {
    std::string command;
    std::vector<std::string> lines;
};

std::vector<ReadMeCommand> read_me_commands()
{
    constexpr std::string_view indent = "    ";
    constexpr std::string_view prompt = "    C:\\fivesum> ";
    std::vector<ReadMeCommand> commands;
    bool below_command = false;
    std::ifstream file(FIVESUM_README, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (line.starts_with(prompt)) {
            commands.push_back({line.substr(prompt.size()), {}});
            below_command = true;
        } else if (below_command && line.starts_with(indent)) {
            commands.back().lines.push_back(line.substr(indent.size()));
        } else {
            below_command = false;
        }
    }
    return commands;
}

// fivesum.exe as a command line names it.
std::string quoted_program()
{
    std::string command = "\"";
    command += windows_name(FIVESUM_EXE);
    return command + "\"";
}

// The pause's prompt as it shows on a screen, without the blanks after it.
const std::string& prompt_shown()
{
    static const std::string prompt = [] {
        std::string text = pause_alone().output;
        text.erase(text.find_last_not_of(" \r\n") + 1);
        return text;
    }();
    return prompt;
}

// One run of console_driver.exe on a console of its own, which Wine binds to
// a new pseudo-terminal: what the driver saw, by name (its usage says which).
using Seen = std::map<std::string, std::string>;

struct AtConsole {
    std::string command = quoted_program();
    std::string input = "console";
    std::string output = "console";
    std::string text{};
    std::string keys{};
    std::string folder = ".";
};

Seen run_at_console(const AtConsole& run)
{
    for (int start = 1;; ++start) {
        Process driver(
            {.command = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", WINE_PROGRAM, run.folder, WINE_PROGRAM,
                         CONSOLE_DRIVER, run.command, run.input, run.output, run.text, prompt_shown(), run.keys},
             .launcher = {},
             .environment = child_environment(nullptr),
             .input = Input::terminal,
             .output = Output::terminal});
        // Whatever Wine's console shows on the terminal is read, so that it never fills.
        while (driver.running()) {
            driver.screen_until([](const std::string&) { return false; }, std::chrono::milliseconds(50));
        }
        const Ended ended = driver.wait();
        if (start < wine_starts && ended.error_output.find(wine_could_not_start) != std::string::npos) {
            continue;
        }
        Seen seen;
        std::istringstream lines(ended.error_output);
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with('\r')) {
                line.pop_back();  // the driver's standard error is in text mode
            }
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos) {
                seen[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        seen["driver"] = how_it_ended(ended);
        return seen;
    }
}

// Both modes of the console, before and after the run, and no word on
// standard error.
void expect_console_as_found(const Seen& seen, const std::string& row)
{
    EXPECT_EQ(seen.count("started"), 1U) << row << ": " << seen.at("driver");
    EXPECT_EQ(seen.count("hung"), 0U) << row;
    EXPECT_EQ(seen.at("input_mode_after"), seen.at("input_mode_before")) << row;
    EXPECT_EQ(seen.at("output_mode_after"), seen.at("output_mode_before")) << row;
    EXPECT_EQ(seen.at("error_output"), "") << row;
}

std::string value(const Seen& seen, const std::string& name)
{
    const auto found = seen.find(name);
    return found == seen.end() ? "(not seen)" : found->second;
}

// Five numbers typed at the console, then what ends the pause: each row
// waits for the prompt and for the pause's own mode on the console's input
// before its key. The screen's rows are joined by "|".
TEST(WineConsole, ThePauseWaitsForAKeyAndLeavesTheConsoleAsFound)
{
    ASSERT_NE(prompt_shown(), "") << "the pause alone: " << how_it_ended(pause_alone());
    const std::string typed = "1 2 3 4 5\r";
    const std::string shown = "1 2 3 4 5|3+,-4.39557|" + prompt_shown();
    struct Row {
        const char* keys;
        std::string text;
        const char* exit_code;
    };
    const Row rows[] = {
        {"x", typed, "0x0"},
        {"space", typed, "0x0"},
        {"enter", typed, "0x0"},
        {"esc", typed, "0x0"},
        {"ctrl-c", typed, "0x0"},             // a key to the pause, which takes the console out of processed input
        {"shift,x", typed, "0x0"},            // Shift alone is no key
        {"output-mode,x", typed, "0x0"},      // changed meanwhile, as by another program
        {"x", typed + "typed ahead", "0x0"},  // dropped before the pause, not its key
        {"ctrl-c-event", typed, "0x0"},       // the interpreter ended by it, the run goes on
    };
    for (const Row& row : rows) {
        const std::string name = std::string(row.keys) + " after \"" + row.text + "\"";
        const Seen seen = run_at_console({.text = row.text, .keys = row.keys});
        expect_console_as_found(seen, name);
        EXPECT_EQ(value(seen, "waited_for_each_key"), "yes") << name << ": " << value(seen, "screen");
        EXPECT_NE(value(seen, "input_mode_at_pause"), value(seen, "input_mode_before")) << name;
        EXPECT_EQ(value(seen, "keys_queued_at_pause"), "0") << name;
        EXPECT_EQ(value(seen, "running_after_shift"), std::string(row.keys) == "shift,x" ? "yes" : "(not seen)")
            << name;
        EXPECT_EQ(value(seen, "screen"), shown) << name;
        EXPECT_EQ(value(seen, "exit_code"), row.exit_code) << name << ": " << seen.at("driver");
    }
}

// Standard output holds the line alone; the prompt shows on the console,
// where the key is typed.
TEST(WineConsole, ThePromptShowsOnTheConsoleWhenTheOutputIsRedirected)
{
    const Seen seen = run_at_console({.output = "file", .text = "1 2 3 4 5\r", .keys = "enter"});
    expect_console_as_found(seen, "output to a file");
    EXPECT_EQ(value(seen, "waited_for_each_key"), "yes") << value(seen, "screen");
    EXPECT_EQ(value(seen, "output"), "3+,-4.39557\\r\\n");
    EXPECT_EQ(value(seen, "screen"), "1 2 3 4 5|" + prompt_shown());
    EXPECT_EQ(value(seen, "exit_code"), "0x0") << seen.at("driver");
}

// From a file or a pipe there is no key to wait for: the prompt shows and the
// run ends. The pipe stays open until the program has ended, and the byte
// written into it then is still there for whoever reads next.
TEST(WineConsole, WithInputFromAFileOrAPipeThePauseDoesNotWait)
{
    for (const char* input : {"file", "pipe"}) {
        const Seen seen = run_at_console({.input = input, .text = "1 2 3 4 5\n"});
        expect_console_as_found(seen, input);
        EXPECT_EQ(value(seen, "screen"), "3+,-4.39557|" + prompt_shown()) << input;
        EXPECT_EQ(value(seen, "exit_code"), "0x0") << input << ": " << seen.at("driver");
        EXPECT_EQ(value(seen, "next_reader_took"), std::string(input) == "pipe" ? "Q" : "(not seen)") << input;
    }
}

// Without a console the pause has no key to read and nowhere to show its
// prompt: on a pipe that stays open, the run ends as soon as the line is
// out, and the byte that comes later is the next reader's.
TEST(WineSharedInput, APipeHeldOpenIsNotWaitedOnAndKeepsItsNextByte)
{
    Process process({.command = {"/bin/sh", "-c", "\"$0\" \"$1\" && echo ended && exec cat", WINE_PROGRAM, FIVESUM_EXE},
                     .launcher = {},
                     .environment = child_environment(nullptr),
                     .input = Input::pipe});
    process.feed("1 2 3 4 5\n");
    eventually([&process] { return process.output_so_far().find("ended") != std::string::npos; },
               std::chrono::minutes(1));
    EXPECT_EQ(process.output_so_far(), "3+,-4.39557\r\nended\n") << "the pipe held open";
    process.feed("Q");
    process.close_input();
    const Ended ended = process.wait();
    EXPECT_EQ(ended.output, "3+,-4.39557\r\nended\nQ") << how_it_ended(ended);
    EXPECT_EQ(ended.error_output, "");
}

// The prompt of Windows' own cmd, as the read-me shows it, and the line the
// read-me shows as typed and answered at the console: the first indented
// block of its section on typing the readings.
constexpr std::string_view windows_prompt = "Press any key to continue . . .";

std::vector<std::string> read_me_typed_example()
{
    std::vector<std::string> lines;
    std::ifstream file(FIVESUM_README, std::ios::binary);
    bool in_section = false;
    for (std::string line; std::getline(file, line);) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        in_section = in_section || line == "Typing the readings";
        if (in_section && line.starts_with("    ")) {
            lines.push_back(line.substr(4));
        } else if (!lines.empty()) {
            break;
        }
    }
    return lines;
}

// The read-me's lines as Wine's console shows them, joined by "|": the
// prompt in Wine's words.
std::string as_shown_under_wine(const std::vector<std::string>& lines)
{
    std::string shown;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::string row = lines[index];
        if (const std::size_t at = row.find(windows_prompt); at != std::string::npos) {
            row.replace(at, windows_prompt.size(), prompt_shown());
        }
        shown += (index == 0 ? "" : "|") + row;
    }
    return shown;
}

TEST(WineReadMe, TheTypedExampleShowsWhatTheConsoleShows)
{
    const std::vector<std::string> lines = read_me_typed_example();
    ASSERT_GE(lines.size(), 2U) << FIVESUM_README;
    const Seen seen = run_at_console({.text = lines.front() + "\r", .keys = "x"});
    expect_console_as_found(seen, "the typed example");
    EXPECT_EQ(value(seen, "screen"), as_shown_under_wine(lines));
    EXPECT_EQ(value(seen, "exit_code"), "0x0") << seen.at("driver");
}

// Each command of the read-me, run in turn by Wine's cmd at a console, in a
// folder that holds fivesum.exe as the zip unpacks, shows the lines the
// read-me shows below it; one run's files stay for the next command.
TEST(WineReadMe, EachCommandShowsTheLinesShown)
{
    const std::vector<ReadMeCommand> commands = read_me_commands();
    ASSERT_FALSE(commands.empty()) << FIVESUM_README;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fivesum_readme_" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(FIVESUM_EXE, folder / "fivesum.exe");
    for (const ReadMeCommand& shown : commands) {
        // Through a batch file, which takes the line as typed, quotes and all.
        std::ofstream(folder / "run.cmd", std::ios::binary) << "@echo off\r\n" << shown.command << "\r\n";
        const Seen seen =
            run_at_console({.command = "C:\\windows\\system32\\cmd.exe /c run.cmd", .folder = folder.string()});
        expect_console_as_found(seen, shown.command);
        EXPECT_EQ(value(seen, "screen"), as_shown_under_wine(shown.lines)) << shown.command;
        EXPECT_EQ(value(seen, "exit_code"), "0x0") << shown.command << ": " << seen.at("driver");
    }
    std::filesystem::remove_all(folder);
}

std::vector<std::size_t> row_indices()
{
    std::vector<std::size_t> indices(result_line_cases().size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = i;
    }
    return indices;
}

std::string run_name(const testing::TestParamInfo<WineRun>& info)
{
    const auto [index, line_end_appended, kind] = info.param;
    char number[16];
    std::snprintf(number, sizeof number, "%02zu", index);
    return std::string("row_") + number + (line_end_appended ? "_line_end" : "")
        + (kind == Input::pipe ? "_pipe" : "_file");
}

INSTANTIATE_TEST_SUITE_P(Table, WineResultLine,
                         testing::Combine(testing::ValuesIn(row_indices()), testing::Bool(),
                                          testing::Values(Input::pipe, Input::file)),
                         run_name);

}  // namespace
