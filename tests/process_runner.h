#pragma once

// Runs the program as a child process with chosen standard streams, for the
// tests that must see what a user sees: the bytes out, the bytes on standard
// error, how the process ended and how much memory it took.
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

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fivesum::testing {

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
// emulator where it was cross-built.
inline std::vector<std::string> program_launcher()
{
#ifdef FIVESUM_LAUNCHER
    return {FIVESUM_LAUNCHER};
#else
    return {};
#endif
}

// strace, with which a test fails the program's calls on purpose: where it
// is installed and would trace the program itself, not an emulator that runs
// it; empty elsewhere.
inline std::string strace_for_the_program()
{
    for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
        if (access(path, X_OK) == 0 && program_launcher().empty()) {
            return path;
        }
    }
    return "";
}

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
    // for limits, signal dispositions, descriptor flags. SIGPIPE is at its
    // default by then, as a shell would start the program.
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

namespace process_runner_detail {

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

// An unnamed file; closed on exec, so only the stream it is handed to keeps it.
inline int temporary_file()
{
    std::string name = (std::filesystem::temp_directory_path() / "fivesum_run_XXXXXX").string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        unlink(name.c_str());
    }
    return fd;
}

inline std::string contents(int fd)
{
    std::string text;
    char block[1 << 16];
    for (ssize_t count; (count = pread(fd, block, sizeof block, static_cast<off_t>(text.size()))) > 0;) {
        text.append(block, static_cast<std::size_t>(count));
    }
    return text;
}

inline std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace process_runner_detail

// The program while it runs; killed and reaped if the test has not waited for it.
class Process {
public:
    explicit Process(const Launch& launch)
    {
        using process_runner_detail::Descriptor;
        if (uses_terminal(launch) && !open_terminal()) {
            return;
        }
        Descriptor input;
        Descriptor output;
        Descriptor error_output;
        if (open_source(launch, input) && open_sink(launch.output, launch.output_file, output, output_)
            && open_sink(launch.error_output, launch.output_file, error_output, error_output_)) {
            start(launch, {input.get(), output.get(), error_output.get()});
        }
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    ~Process()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // Writes all of `bytes` to the input pipe or the terminal; false once
    // the program has stopped reading. The SIGPIPE of a pipe whose reader has
    // gone is held back and dropped: the write fails, and the test goes on.
    bool feed(std::string_view bytes)
    {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        sigset_t mask_before;
        sigprocmask(SIG_BLOCK, &pipe_signal, &mask_before);
        const bool fed = write_all(input_.get() >= 0 ? input_.get() : terminal_master_.get(), bytes);
        if (!fed && errno == EPIPE) {
            const timespec at_once{};
            sigtimedwait(&pipe_signal, nullptr, &at_once);
        }
        sigprocmask(SIG_SETMASK, &mask_before, nullptr);
        return fed;
    }

    // Writes all of `bytes` to `fd`, retried after a signal; false once a write fails.
    static bool write_all(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // The end of the input pipe, as the program will read it.
    void close_input() { input_.reset(); }

    // False as soon as the program has ended; true if it still runs after `time`.
    bool running_after(std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        auto step = std::chrono::microseconds(100);
        while (running()) {
            if (std::chrono::steady_clock::now() >= until) {
                return true;
            }
            std::this_thread::sleep_for(step);
            step = std::min(step * 2, std::chrono::microseconds(10'000));
        }
        return false;
    }

    bool running() const
    {
        siginfo_t info{};
        return pid_ > 0 && !reaped_ && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == 0;
    }

    // Waits for the end; a program still running after `limit` is killed, and
    // that is a failure. The input is left as it is: close it first if the
    // program must see its end.
    Ended wait(std::chrono::milliseconds limit = std::chrono::minutes(2))
    {
        Ended ended;
        if (pid_ <= 0 || reaped_) {
            return ended;
        }
        if (running_after(limit)) {
            ADD_FAILURE() << "still running after " << limit.count() << " ms; killed";
            kill(pid_, SIGKILL);
        }
        rusage usage{};
        while (wait4(pid_, &ended.wait_status, 0, &usage) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        ended.peak_resident_kib = usage.ru_maxrss;
        const auto milliseconds_of = [](const timeval& time) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(time.tv_sec)
                                                                         + std::chrono::microseconds(time.tv_usec));
        };
        ended.processor_time = milliseconds_of(usage.ru_utime) + milliseconds_of(usage.ru_stime);
        ended.output = output_so_far();
        ended.error_output = process_runner_detail::contents(error_output_.get());
        return ended;
    }

    // The captured output as it stands now.
    std::string output_so_far() const { return process_runner_detail::contents(output_.get()); }

    // The high-water mark of the program's own resident set so far, read
    // while it runs, to see whether it grows with its input. (wait4's figure
    // covers the whole run but counts from the memory the forked test process
    // had at the exec, so it is only an upper bound.)
    long peak_resident_kib_now() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) {
                return std::stol(line.substr(6));
            }
        }
        return -1;
    }

    // All the terminal has shown since the start, read until `done` holds for
    // it or `limit` has passed; with no time at all, what has come so far.
    std::string screen_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done(screen_)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{terminal_master_.get(), POLLIN, 0};
            const int polled =
                poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            char block[4096];
            const ssize_t count = polled == 1 ? ::read(terminal_master_.get(), block, sizeof block) : 0;
            if (count <= 0) {
                break;
            }
            screen_.append(block, static_cast<std::size_t>(count));
        }
        return screen_;
    }

    std::string screen_until(std::string_view wanted, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return screen_until([wanted](const std::string& screen) { return screen.find(wanted) != std::string::npos; },
                            limit);
    }

    // The program's terminal, from the test's side, and its settings before the program started.
    int terminal() const { return terminal_.get(); }
    const termios& terminal_settings_at_start() const { return terminal_settings_at_start_; }

private:
    static int dup_cloexec(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0); }

    static bool uses_terminal(const Launch& launch)
    {
        return launch.input == Input::terminal || launch.input == Input::terminal_read_only
            || launch.input == Input::terminal_not_controlling || launch.output == Output::terminal
            || launch.error_output == Output::terminal;
    }

    bool open_terminal()
    {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return false;
        }
        terminal_master_.reset(master);
        terminal_.reset(slave);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        tcgetattr(slave, &terminal_settings_at_start_);
        return true;
    }

    // `input` is what the program gets as its standard input.
    bool open_source(const Launch& launch, process_runner_detail::Descriptor& input)
    {
        switch (launch.input) {
        case Input::file:
            input.reset(process_runner_detail::temporary_file());
            if (input.get() < 0
                || pwrite(input.get(), launch.input_bytes.data(), launch.input_bytes.size(), 0)
                    != static_cast<ssize_t>(launch.input_bytes.size())) {
                ADD_FAILURE() << "cannot write the input file";
                return false;
            }
            return true;
        case Input::pipe: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "no pipe: " << std::strerror(errno);
                return false;
            }
            input.reset(ends[0]);
            input_.reset(ends[1]);
            fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger transfers; the default also works
            return true;
        }
        case Input::terminal:
        case Input::terminal_not_controlling:
            input.reset(dup_cloexec(terminal_.get()));
            break;
        case Input::terminal_read_only: {
            const char* name = ttyname(terminal_.get());
            input.reset(name == nullptr ? -1 : open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC));
            break;
        }
        case Input::closed:
            return true;
        case Input::directory:
            input.reset(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            break;
        }
        if (input.get() < 0) {
            ADD_FAILURE() << "cannot open input kind " << static_cast<int>(launch.input) << ": "
                          << std::strerror(errno);
            return false;
        }
        return true;
    }

    // Forks and runs the command with `streams` as its standard input, output and error.
    void start(const Launch& launch, std::array<int, 3> streams)
    {
        using process_runner_detail::pointers_to;
        std::vector<std::string> command = launch.launcher;
        command.insert(command.end(), launch.command.begin(), launch.command.end());
        std::vector<std::string> environment = launch.environment;
        const std::vector<char*> arguments = pointers_to(command);
        const std::vector<char*> variables = pointers_to(environment);
        int exec_failure[2];  // carries errno from a failed exec; closes at a good one
        if (command.empty() || pipe2(exec_failure, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "nothing to run, or no pipe";
            return;
        }
        pid_ = fork();
        const int fork_error = errno;
        if (pid_ == 0) {
            become(launch, streams, arguments, variables, exec_failure[1]);
        }
        close(exec_failure[1]);
        int error = 0;
        ssize_t told = 0;
        while (pid_ > 0 && (told = ::read(exec_failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        close(exec_failure[0]);
        if (pid_ < 0) {
            ADD_FAILURE() << "cannot fork: " << std::strerror(fork_error);
        } else if (told > 0) {
            ADD_FAILURE() << "cannot start " << command[0] << ": " << std::strerror(error);
        }
    }

    // In the child: the session and streams in place, then the exec; a failed
    // exec is told to the parent through `failure`.
    [[noreturn]] void become(const Launch& launch, std::array<int, 3> streams, const std::vector<char*>& arguments,
                             const std::vector<char*>& variables, int failure) const
    {
        if (terminal_.get() >= 0) {
            setsid();
            if (launch.input != Input::terminal_not_controlling) {
                ioctl(terminal_.get(), TIOCSCTTY, 0);
            }
        }
        // Out of the way first: the test's own 0, 1 or 2 may be closed, and so reused.
        for (int& stream : streams) {
            stream = stream < 0 ? -1 : fcntl(stream, F_DUPFD_CLOEXEC, 3);
        }
        for (int target = 0; target < 3; ++target) {
            if (streams[target] < 0) {
                close(target);
            } else {
                dup2(streams[target], target);
            }
        }
        std::signal(SIGPIPE, SIG_DFL);
        if (launch.before_exec) {
            launch.before_exec();
        }
        execvpe(arguments[0], arguments.data(), variables.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(failure, &error, sizeof error);
        _exit(127);
    }

    // `child` is what the program gets; `kept` what the test reads back, for a captured stream.
    bool open_sink(Output kind, int given, process_runner_detail::Descriptor& child,
                   process_runner_detail::Descriptor& kept)
    {
        switch (kind) {
        case Output::captured:
            kept.reset(process_runner_detail::temporary_file());
            child.reset(dup_cloexec(kept.get()));
            break;
        case Output::closed:
            return true;
        case Output::full_device:
            child.reset(open("/dev/full", O_WRONLY | O_CLOEXEC));
            break;
        case Output::pipe_without_reader: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) == 0) {
                close(ends[0]);  // the reader is gone before the program writes
                child.reset(ends[1]);
            }
            break;
        }
        case Output::terminal:
            child.reset(dup_cloexec(terminal_.get()));
            break;
        case Output::file:
            child.reset(dup_cloexec(given));
            break;
        }
        if (child.get() < 0) {
            ADD_FAILURE() << "cannot open output kind " << static_cast<int>(kind) << ": " << std::strerror(errno);
            return false;
        }
        return true;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    process_runner_detail::Descriptor input_;  // the pipe's end the test feeds
    process_runner_detail::Descriptor output_;
    process_runner_detail::Descriptor error_output_;
    process_runner_detail::Descriptor terminal_master_;
    process_runner_detail::Descriptor terminal_;
    termios terminal_settings_at_start_{};
    std::string screen_;
};

// Starts the program, ends its input and waits for it.
inline Ended run(const Launch& launch)
{
    Process process(launch);
    process.close_input();
    return process.wait();
}

}  // namespace fivesum::testing
