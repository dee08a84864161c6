#pragma once

// Runs the program as a child process with chosen standard streams, for the
// tests that must see what a user sees: the bytes out, the bytes on standard
// error, how the process ended and how much memory it took. A process that
// cannot be started (no pipe, no terminal, an exec that fails) throws
// std::runtime_error, which ends the test that wanted it.
//
// A file for standard input, the output captured:
//     const Ended ended = run({.command = {program}, .input_bytes = "1 2 3 4 5"});
// A pipe fed while the program runs:
//     Process piped({.command = {program}, .input = Input::pipe});
//     piped.feed("1 2");     // as often, in as small pieces and as slowly as wanted
//     piped.close_input();   // or not, to see it end with the pipe still open
//     const Ended ended = piped.wait();
// A terminal of its own, typed at and read back:
//     Process shown({.command = {program}, .input = Input::terminal, .output = Output::terminal});
//     shown.feed("1 2 3 4 5\n");
//     shown.screen_until("Press");
// A limit set in the child:
//     run({.command = {program}, .before_exec = [] {
//         const rlimit nothing{0, 0};
//         setrlimit(RLIMIT_FSIZE, &nothing);
//     }});

#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fivesum::test_support {

enum class Input {
    file,                      // a file holding `input_bytes`
    pipe,                      // fed by Process::feed while the program runs
    terminal,                  // a new pseudo-terminal, the program's controlling one; typed at with Process::feed
    terminal_read_only,        // the same, opened by its name for reading only, as by `< /dev/tty`
    terminal_not_controlling,  // a new pseudo-terminal, in a session that has no controlling one
    closed,
    directory,  // open, but not readable
};

enum class Output {
    captured,  // into a file, given back in Ended
    closed,
    full_device,          // /dev/full: every write fails
    pipe_without_reader,  // every write fails with EPIPE
    terminal,             // the pseudo-terminal (with a terminal input), read by Process::screen_until
    file,                 // the descriptor in `output_file`, which the test owns
};

// What starts the program under test: empty where it runs directly, an
// emulator where it was cross-built, or what FIVESUM_TEST_LAUNCHER names
// where the test is registered to run it under another.
std::vector<std::string> program_launcher();

// Whether `program` (a path, or a name looked up in PATH) can be run.
bool installed(const std::string& program);

// strace, with which a test fails the program's calls on purpose: where it
// is installed, would trace the program itself, not an emulator that runs
// it, and may trace at all (a sandbox may refuse ptrace); empty elsewhere.
std::string strace_for_the_program();

// The environment of a traced program: LeakSanitizer, in the sanitizers'
// build, cannot work under a tracer.
inline const std::vector<std::string> traced_environment = {"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};

struct Launch {
    std::vector<std::string> command{};                             // the program and its arguments
    std::vector<std::string> launcher = program_launcher();         // put before the command
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};  // all of it
    Input input = Input::file;
    std::string input_bytes{};  // for Input::file
    Output output = Output::captured;
    Output error_output = Output::captured;
    int output_file = -1;  // for Output::file
    // Runs in the child once its streams are in place, just before the exec:
    // for limits, signal dispositions, descriptor flags. SIGPIPE and SIGXFSZ
    // are at their defaults by then, as a shell would start the program.
    std::function<void()> before_exec{};
};

struct Ended {
    std::string output;
    std::string error_output;
    int wait_status = -1;
    long peak_resident_kib = 0;                   // wait4's figure: counts from what the forked test had
    std::chrono::milliseconds processor_time{0};  // user and system time, wait4's too

    bool exited_with_zero() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }
};

// How a process ended, for a failure message: "exit status 1", "ended by Killed".
std::string wait_status_text(int status);

// A descriptor that closes itself.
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

private:
    int fd_;
};

// The program while it runs; killed and reaped if the test has not waited for it.
class Process {
public:
    explicit Process(const Launch& launch);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t pid() const { return pid_; }

    // Writes all of `bytes` to the input pipe or the terminal; false once
    // the program has stopped reading. The SIGPIPE of a pipe whose reader has
    // gone is held back and dropped: the write fails, and the test goes on.
    bool feed(std::string_view bytes);

    // The end of the input pipe, as the program will read it.
    void close_input() { input_.reset(); }

    bool running() const;

    // Waits for the end; a program still running after `limit` is killed, and
    // that is a failure. The input is left as it is: close it first if the
    // program must see its end.
    Ended wait(std::chrono::milliseconds limit = std::chrono::minutes(2));

    // The captured output as it stands now.
    std::string output_so_far() const;

    // The high-water mark of the program's own resident set so far, read
    // while it runs, to see whether it grows with its input. (wait4's figure
    // covers the whole run but counts from the memory the forked test process
    // had at the exec, so it is only an upper bound.)
    long peak_resident_kib_now() const;

    // All the terminal has shown since the start, read until `done` holds for
    // it or `limit` has passed; with no time at all, what has come so far.
    std::string screen_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);
    std::string screen_until(std::string_view wanted, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Closes the terminal's other side, as a window closed does: the terminal hangs up.
    void hang_up() { terminal_master_.reset(); }

    // The program's terminal, from the test's side, and its settings before the program started.
    int terminal() const { return terminal_.get(); }
    const termios& terminal_settings_at_start() const { return terminal_settings_at_start_; }

private:
    void open_terminal();
    void open_source(const Launch& launch, Descriptor& input);
    void open_sink(Output kind, int given, Descriptor& child, Descriptor& kept);
    void start(const Launch& launch, std::array<int, 3> streams);
    [[noreturn]] void become(const Launch& launch, std::array<int, 3> streams, const std::vector<char*>& arguments,
                             const std::vector<char*>& variables, int failure) const;

    pid_t pid_ = -1;
    bool reaped_ = false;
    Descriptor input_;  // the pipe's end the test feeds
    Descriptor output_;
    Descriptor error_output_;
    Descriptor terminal_master_;
    Descriptor terminal_;
    termios terminal_settings_at_start_{};
    std::string screen_;
};

// Reads `fd` onto the end of `text` until `done` holds for it, `limit` has
// passed or the descriptor has nothing more to give.
void read_until(int fd, std::string& text, const std::function<bool(const std::string&)>& done,
                std::chrono::milliseconds limit);

// Starts the program, ends its input and waits for it.
Ended run(const Launch& launch);

}  // namespace fivesum::test_support
