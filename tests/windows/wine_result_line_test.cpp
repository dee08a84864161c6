// Runs the cross-compiled Windows program under Wine, fed each whole input of
// the shared table, and checks all that a user would see: the result line
// ending in CR LF, then the text of the command interpreter's own "pause",
// nothing on standard error, and exit status 0.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "result_line_cases.h"

extern char** environ;

namespace {

// Wine's own configuration, applied to every Wine process started here, so
// that the tests never touch the user's own prefix and need no display: an
// empty DISPLAY keeps Wine off X, and the overrides stop it offering to
// install Mono and Gecko. An empty WINEPATH keeps DLLs of other programs out
// of reach, so a program that needs one fails to start.
const std::vector<std::string> wine_settings = {
    "WINEPREFIX=" WINE_PREFIX_DIR,
    "WINEDEBUG=-all",
    "DISPLAY=",
    "WINEDLLOVERRIDES=mscoree,mshtml=",
    "WINEPATH=",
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
        bool replaced = sets_variable(inherited, "PRINTF_EXPONENT_DIGITS=");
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

std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

enum class InputKind { pipe, file };

struct Outcome {
    int exit_status = -1;  // -1 when the process did not exit by itself
    std::string output;
    std::string errors;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    void close() { reset(); }

private:
    int fd_;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

// Both ends close on exec, so that no process but the one they are handed to
// keeps a pipe open.
void open_pipe(Pipe& pipe)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pipe.read_end.reset(fds[0]);
    pipe.write_end.reset(fds[1]);
}

// Appends what can be read now; closes the descriptor at the end of the stream.
void read_available(Descriptor& from, std::string& into)
{
    char block[4096];
    while (from.get() >= 0) {
        const ssize_t count = ::read(from.get(), block, sizeof block);
        if (count > 0) {
            into.append(block, static_cast<std::size_t>(count));
        } else if (count == 0) {
            from.close();
        } else if (errno != EINTR) {
            return;  // nothing more for now
        }
    }
}

// The input file of a run that reads from a file; removed when done.
class InputFile {
public:
    explicit InputFile(const std::string& contents)
    {
        std::string name = ::testing::TempDir() + "wine_input_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            return;
        }
        name_ = name;
        const bool written = contents.empty() || ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
        ::close(fd);
        if (written) {
            descriptor_.reset(open(name_.c_str(), O_RDONLY | O_CLOEXEC));
        }
    }
    ~InputFile()
    {
        if (!name_.empty()) {
            unlink(name_.c_str());
        }
    }

    int get() const { return descriptor_.get(); }

private:
    std::string name_;
    Descriptor descriptor_;
};

// Runs `command` with `input` on standard input and collects both outputs.
// Wine's server and services outlive the process and inherit its standard
// output, so the end of the process, not the end of its output, ends the run:
// by then everything it and its "pause" wrote is in the pipes.
void run(std::vector<std::string> command, const std::string& input, InputKind kind, const char* exponent_digits,
         Outcome& outcome)
{
    std::signal(SIGPIPE, SIG_IGN);  // the program may leave input unread
    Pipe input_pipe;
    Pipe output_pipe;
    Pipe error_pipe;
    ASSERT_NO_FATAL_FAILURE(open_pipe(input_pipe));
    ASSERT_NO_FATAL_FAILURE(open_pipe(output_pipe));
    ASSERT_NO_FATAL_FAILURE(open_pipe(error_pipe));
    std::optional<InputFile> input_file;
    if (kind == InputKind::file) {
        input_file.emplace(input);
        ASSERT_GE(input_file->get(), 0) << "cannot write the input file";
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_file ? input_file->get() : input_pipe.read_end.get(),
                                     STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_pipe.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error_pipe.write_end.get(), STDERR_FILENO);
    std::vector<std::string> environment = child_environment(exponent_digits);
    const std::vector<char*> arguments = pointers_to(command);
    const std::vector<char*> variables = pointers_to(environment);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cannot start " << command[0];

    input_pipe.read_end.close();
    output_pipe.write_end.close();
    error_pipe.write_end.close();
    if (kind == InputKind::file) {
        input_pipe.write_end.close();
    }
    for (Descriptor* end : {&input_pipe.write_end, &output_pipe.read_end, &error_pipe.read_end}) {
        if (end->get() >= 0) {
            fcntl(end->get(), F_SETFL, fcntl(end->get(), F_GETFL) | O_NONBLOCK);
        }
    }

    std::string_view unwritten = input;
    int status = 0;
    for (;;) {
        const bool exited = waitpid(child, &status, WNOHANG) == child;
        if (input_pipe.write_end.get() >= 0 && unwritten.empty()) {
            input_pipe.write_end.close();
        }
        pollfd watched[3] = {{input_pipe.write_end.get(), POLLOUT, 0},
                             {output_pipe.read_end.get(), POLLIN, 0},
                             {error_pipe.read_end.get(), POLLIN, 0}};
        poll(watched, 3, exited ? 0 : 20);
        if (input_pipe.write_end.get() >= 0 && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t count = ::write(input_pipe.write_end.get(), unwritten.data(), unwritten.size());
            if (count > 0) {
                unwritten.remove_prefix(static_cast<std::size_t>(count));
            } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
                input_pipe.write_end.close();
            }
        }
        read_available(output_pipe.read_end, outcome.output);
        read_available(error_pipe.read_end, outcome.errors);
        if (exited) {
            break;
        }
    }
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Outcome run_program(const fivesum::testing::ResultLineCase& row, const std::string& input, InputKind kind)
{
    Outcome outcome;
    run({WINE_PROGRAM, FIVESUM_EXE}, input, kind, row.exponent_digits, outcome);
    return outcome;
}

// What Wine's command interpreter prints for "pause" when standard input is
// not a console, asked of cmd.exe itself rather than written down here.
const Outcome& pause_alone()
{
    static const Outcome outcome = [] {
        Outcome asked;
        run({WINE_PROGRAM, "cmd", "/c", "pause"}, "", InputKind::pipe, nullptr, asked);
        return asked;
    }();
    return outcome;
}

// The ctest fixture that every other test here needs: Wine's first start in
// a new prefix takes a long while.
TEST(WinePrefix, Starts)
{
    Outcome outcome;
    run({WINEBOOT_PROGRAM, "-i"}, "", InputKind::pipe, nullptr, outcome);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
}

// Everything after the result line is compared with this text, so it must
// be something: a pause that printed nothing would hide a missing one.
TEST(WineCommandInterpreter, PauseSaysSomethingAndSucceeds)
{
    const Outcome& pause = pause_alone();
    EXPECT_EQ(pause.exit_status, 0) << pause.errors;
    EXPECT_NE(pause.output, "");
}

using WineRun = std::tuple<std::size_t, bool, InputKind>;  // row, line end appended, how input arrives

class WineResultLine : public ::testing::TestWithParam<WineRun> {};

TEST_P(WineResultLine, IsFollowedByThePauseAndExitsZero)
{
    const auto [index, line_end_appended, kind] = GetParam();
    const fivesum::testing::ResultLineCase row = fivesum::testing::result_line_cases().at(index);
    const std::string input = line_end_appended ? row.input + "\n" : row.input;
    const std::string& pause_text = pause_alone().output;
    ASSERT_NE(pause_text, "");

    const Outcome outcome = run_program(row, input, kind);
    EXPECT_EQ(outcome.output, row.expected + "\r\n" + pause_text);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

// Two runs that share one input file each take their own five numbers: the
// first leaves the file right after its fifth, though blocks' worth of CR LF
// line ends come before it. Between the two, "pause" takes one byte of the
// file, the CR after the fifth number.
TEST(WineSharedInput, TwoRunsTakeFiveNumbersEach)
{
    std::string input;
    for (int line = 0; line < 100000; ++line) {
        input += "\r\n";
    }
    input += "1 2 3 4 5\r\n6 7 8 9 10\r\n";
    const std::string& pause_text = pause_alone().output;
    ASSERT_NE(pause_text, "");

    Outcome outcome;
    run({"/bin/sh", "-c", "\"$0\" \"$1\" && \"$0\" \"$1\"", WINE_PROGRAM, FIVESUM_EXE}, input, InputKind::file, nullptr,
        outcome);
    EXPECT_EQ(outcome.output, "3+,-4.39557\r\n" + pause_text + "8+,-4.39557\r\n" + pause_text);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

std::vector<std::size_t> row_indices()
{
    std::vector<std::size_t> indices(fivesum::testing::result_line_cases().size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = i;
    }
    return indices;
}

std::string run_name(const ::testing::TestParamInfo<WineRun>& info)
{
    const auto [index, line_end_appended, kind] = info.param;
    char number[16];
    std::snprintf(number, sizeof number, "%02zu", index);
    return std::string("row_") + number + (line_end_appended ? "_line_end" : "") +
           (kind == InputKind::pipe ? "_pipe" : "_file");
}

INSTANTIATE_TEST_SUITE_P(Table, WineResultLine,
                         ::testing::Combine(::testing::ValuesIn(row_indices()), ::testing::Bool(),
                                            ::testing::Values(InputKind::pipe, InputKind::file)),
                         run_name);

}  // namespace
