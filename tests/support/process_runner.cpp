/*
 * Starts a program in a child process with the requested standard streams, feeds it, watches it
 * and collects how it ended. Building a Process opens the terminal if one is wanted, then the
 * three streams, then forks; the child puts the streams on 0, 1 and 2 and executes the command,
 * while the parent listens on a pipe to hear whether that worked. Captured output goes to unnamed
 * files that the parent can read at any time. Once a started child is reaped, reaped_ keeps wait()
 * and the destructor from using its pid again.
 */
#include "process_runner.h"
#include "descriptor_io-posix.h"
#include "process_state.h"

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
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fivesum::test_support {
namespace {

// An unnamed file; closed on exec, so only the stream it is handed to keeps it.
int temporary_file()
{
    // mkostemp replaces the X's in place, so `name` holds the real path by the time it is
    // unlinked. The storage lasts until the last descriptor on it closes.
    std::string name = (std::filesystem::temp_directory_path() / "fivesum_run_XXXXXX").string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        unlink(name.c_str());
    }
    return fd;
}

// Reads by position with pread, because a duplicated descriptor shares its file offset: moving it
// here would move where the running program writes next. A descriptor of -1 gives an empty string.
std::string contents(int fd)
{
    std::string text;
    char block[1 << 16];
    for (ssize_t count; (count = pread(fd, block, sizeof block, static_cast<off_t>(text.size()))) > 0;) {
        text.append(block, static_cast<std::size_t>(count));
    }
    return text;
}

// The pointers lead into `strings`, which must stay alive and unchanged until the exec. The null
// at the end is the terminator that execvpe needs.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The copy shares the original's offset and access mode, but closes on its own. A negative
// descriptor passes through as -1, which leaves the callers one check for failure.
int dup_cloexec(int fd)
{
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool uses_terminal(const Launch& launch)
{
    return launch.input == Input::terminal || launch.input == Input::terminal_read_only
        || launch.input == Input::terminal_not_controlling || launch.output == Output::terminal
        || launch.error_output == Output::terminal;
}

// A process that cannot be started ends the test that wanted it, rather
// than leaving it to go on with no process.
[[noreturn]] void cannot_start(const std::string& why)
{
    throw std::runtime_error(why);
}

}  // namespace

// The build's launcher, unless the test is registered to start the program
// through another (FIVESUM_TEST_LAUNCHER, its words apart at spaces).
std::vector<std::string> program_launcher()
{
    // Set but holding only spaces, the variable gives an empty list, and the program is started
    // directly.
    const char* words = std::getenv("FIVESUM_TEST_LAUNCHER");
    if (words == nullptr) {
        return {FIVESUM_LAUNCHER};
    }
    std::vector<std::string> launcher;
    std::istringstream split(words);
    for (std::string word; split >> word;) {
        launcher.push_back(word);
    }
    return launcher;
}

bool installed(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0;
    }
    // The search uses the test's own PATH, not the environment a Launch carries. Empty entries are
    // skipped rather than taken as the current folder.
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// A test registered to start the program through a launcher this machine
// lacks (qemu-user, say) is skipped, as a test of a missing tool is.
class LauncherInstalled : public testing::Environment {
public:
    void SetUp() override
    {
        const std::vector<std::string> launcher = program_launcher();
        if (!launcher.empty() && !installed(launcher.front())) {
            GTEST_SKIP() << launcher.front() << " is not installed";
        }
    }
};

// Registered during static initialisation, ahead of the tests' run; GoogleTest owns the object and
// deletes it.
const testing::Environment* const launcher_installed = testing::AddGlobalTestEnvironment(new LauncherInstalled);

}  // namespace

// Whether tracing works is tried once, on a program that does nothing.
std::string strace_for_the_program()
{
    // The static runs the trial on the first call and keeps the answer, empty or not. The first
    // executable path decides: if its trial fails, the other path is not tried.
    static const std::string strace = [] {
        for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
            if (access(path, X_OK) == 0 && program_launcher().empty()) {
                const Ended tried = run({.command = {path, "-qq", "-o", "/dev/null", "--", "true"},
                                         .launcher = {},
                                         .environment = traced_environment});
                return tried.exited_with_zero() ? std::string(path) : std::string();
            }
        }
        return std::string();
    }();
    return strace;
}

// The terminal comes first, since the streams may be copies of it. The three local descriptors
// close when the constructor returns, so the parent keeps no reading end of the input pipe; with
// one still open, feed() would not get EPIPE after the program stopped reading.
Process::Process(const Launch& launch)
{
    if (uses_terminal(launch)) {
        open_terminal();
    }
    Descriptor input;
    Descriptor output;
    Descriptor error_output;
    open_source(launch, input);
    open_sink(launch.output, launch.output_file, output, output_);
    open_sink(launch.error_output, launch.output_file, error_output, error_output_);
    start(launch, {input.get(), output.get(), error_output.get()});
}

// A pid may be given to another process once reaped, so the kill is sent only while the child is
// still unreaped.
Process::~Process()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// With SIGPIPE blocked, a write to a pipe without a reader leaves the signal pending. It has to be
// taken off with sigtimedwait, whose zero timeout never blocks, before the old mask returns;
// otherwise it would be delivered at that moment. Bytes go to the input pipe while it is open,
// else to the terminal.
bool Process::feed(std::string_view bytes)
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t mask_before;
    sigprocmask(SIG_BLOCK, &pipe_signal, &mask_before);
    const bool fed = console::write_all(input_.get() >= 0 ? input_.get() : terminal_master_.get(), bytes);
    if (!fed && errno == EPIPE) {
        const timespec at_once{};
        sigtimedwait(&pipe_signal, nullptr, &at_once);
    }
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    return fed;
}

// WNOWAIT leaves an ended child unreaped, so that wait() can still collect its status and usage.
// With WNOHANG, waitid also succeeds when nothing has ended, and si_pid staying 0 tells the two
// apart.
bool Process::running() const
{
    siginfo_t info{};
    return pid_ > 0 && !reaped_ && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0
        && info.si_pid == 0;
}

// A second call, or one with no child, returns a default Ended, whose status of -1 does not count
// as a normal exit. The files are read after the child is reaped, so they hold all that it wrote
// itself.
Ended Process::wait(std::chrono::milliseconds limit)
{
    Ended ended;
    if (pid_ <= 0 || reaped_) {
        return ended;
    }
    if (!eventually([this] { return !running(); }, limit)) {
        // ADD_FAILURE does not leave the function, so the killed program's output and usage are
        // still collected.
        ADD_FAILURE() << "still running after " << limit.count() << " ms; killed";
        kill(pid_, SIGKILL);
    }
    rusage usage{};
    while (wait4(pid_, &ended.wait_status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    ended.peak_resident_kib = usage.ru_maxrss;
    // User and system time are each cut to whole milliseconds before they are added: 1,900 µs of
    // both gives 1 + 1 = 2 ms, not 3.
    const auto milliseconds_of = [](const timeval& time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(time.tv_sec)
                                                                     + std::chrono::microseconds(time.tv_usec));
    };
    ended.processor_time = milliseconds_of(usage.ru_utime) + milliseconds_of(usage.ru_stime);
    ended.output = output_so_far();
    ended.error_output = contents(error_output_.get());
    return ended;
}

std::string Process::output_so_far() const
{
    return contents(output_.get());
}

// The figure follows the six characters of "VmHWM:"; stol skips the blanks before it and stops at
// the unit. Without such a line, as for a process that has ended, the result is -1.
long Process::peak_resident_kib_now() const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// `done` is tested before the first poll, so text that already satisfies it returns at once. A
// timeout, end of file or read error ends the loop silently, and the caller must look at `text` to
// know which it was.
void read_until(int fd, std::string& text, const std::function<bool(const std::string&)>& done,
                std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done(text)) {
        // Rounded up, so that 0.3 ms left waits 1 ms instead of giving up early. A negative
        // timeout would make poll wait without end, hence the floor of 0, which still takes what
        // is already there.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        char block[4096];
        const ssize_t count = polled == 1 ? ::read(fd, block, sizeof block) : 0;
        if (count <= 0) {
            return;
        }
        text.append(block, static_cast<std::size_t>(count));
    }
}

std::string Process::screen_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit)
{
    // screen_ grows over successive calls, so a wait for words that were shown earlier succeeds
    // immediately.
    read_until(terminal_master_.get(), screen_, done, limit);
    return screen_;
}

std::string Process::screen_until(std::string_view wanted, std::chrono::milliseconds limit)
{
    return screen_until([wanted](const std::string& screen) { return screen.find(wanted) != std::string::npos; },
                        limit);
}

void Process::open_terminal()
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        cannot_start(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    terminal_master_.reset(master);
    terminal_.reset(slave);
    // openpty does not set close-on-exec. If the program inherited the master, hang_up() would not
    // close its last copy and the terminal would not hang up.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &terminal_settings_at_start_);
}

// `input` is what the program gets as its standard input.
void Process::open_source(const Launch& launch, Descriptor& input)
{
    switch (launch.input) {
    case Input::file:
        input.reset(temporary_file());
        // pwrite leaves the file offset at 0, so the program reads from the first byte without a
        // seek.
        if (input.get() < 0
            || pwrite(input.get(), launch.input_bytes.data(), launch.input_bytes.size(), 0)
                != static_cast<ssize_t>(launch.input_bytes.size())) {
            cannot_start("cannot write the input file");
        }
        return;
    case Input::pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            cannot_start(std::string("no pipe: ") + std::strerror(errno));
        }
        input.reset(ends[0]);
        input_.reset(ends[1]);
        fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger transfers; the default also works
        return;
    }
    case Input::terminal:
    case Input::terminal_not_controlling:
        input.reset(dup_cloexec(terminal_.get()));
        break;
    case Input::terminal_read_only: {
        // Opened anew by name, because a duplicate would keep the read and write access of the
        // original. O_NOCTTY keeps the test process from acquiring the terminal as its controlling
        // one.
        const char* name = ttyname(terminal_.get());
        input.reset(name == nullptr ? -1 : open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC));
        break;
    }
    // `input` stays at -1, which become() takes as the order to close that stream.
    case Input::closed:
        return;
    case Input::directory:
        input.reset(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        break;
    }
    if (input.get() < 0) {
        cannot_start("cannot open input kind " + std::to_string(static_cast<int>(launch.input)) + ": "
                     + std::strerror(errno));
    }
}

// Forks and runs the command with `streams` as its standard input, output and error.
void Process::start(const Launch& launch, std::array<int, 3> streams)
{
    // The argument and variable arrays are built before the fork and point into these local
    // copies, which the child has in its own memory.
    std::vector<std::string> command = launch.launcher;
    command.insert(command.end(), launch.command.begin(), launch.command.end());
    std::vector<std::string> environment = launch.environment;
    const std::vector<char*> arguments = pointers_to(command);
    const std::vector<char*> variables = pointers_to(environment);
    int exec_failure[2];  // carries errno from a failed exec; closes at a good one
    if (command.empty() || pipe2(exec_failure, O_CLOEXEC) != 0) {
        cannot_start("nothing to run, or no pipe");
    }
    pid_ = fork();
    // Kept at once, since the close and read calls below may overwrite errno.
    const int fork_error = errno;
    if (pid_ == 0) {
        become(launch, streams, arguments, variables, exec_failure[1]);
    }
    // The parent's writing end must close before the read, or the read would never see the end of
    // the pipe. A successful exec closes the child's end and gives 0 bytes; a failed one gives the
    // errno.
    close(exec_failure[1]);
    int error = 0;
    ssize_t told = 0;
    while (pid_ > 0 && (told = ::read(exec_failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(exec_failure[0]);
    if (pid_ < 0) {
        cannot_start(std::string("cannot fork: ") + std::strerror(fork_error));
    }
    if (told > 0) {
        waitpid(pid_, nullptr, 0);  // no destructor will reap it
        cannot_start("cannot start " + command[0] + ": " + std::strerror(error));
    }
}

// In the child: the session and streams in place, then the exec; a failed
// exec is told to the parent through `failure`.
void Process::become(const Launch& launch, std::array<int, 3> streams, const std::vector<char*>& arguments,
                     const std::vector<char*>& variables, int failure) const
{
    // Only a session leader without a controlling terminal can acquire one, so setsid comes before
    // TIOCSCTTY.
    if (terminal_.get() >= 0) {
        setsid();
        if (launch.input != Input::terminal_not_controlling) {
            ioctl(terminal_.get(), TIOCSCTTY, 0);
        }
    }
    // Out of the way first: the test's own 0, 1 or 2 may be closed, and so reused.
    for (int& stream : streams) {
        // Copies numbered 3 or higher cannot be overwritten by the dup2 calls below. With streams
        // {1, 0, 2}, say, filling 0 first would destroy the source for 1. dup2 also clears
        // close-on-exec on its target, so 0, 1 and 2 survive the exec while these copies close.
        stream = stream < 0 ? -1 : fcntl(stream, F_DUPFD_CLOEXEC, 3);
    }
    for (int target = 0; target < 3; ++target) {
        if (streams[target] < 0) {
            close(target);
        } else {
            dup2(streams[target], target);
        }
    }
    // Whatever started the tests may have left them ignored.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    if (launch.before_exec) {
        launch.before_exec();
    }
    // Returns only on failure. A name without a slash is looked up in the test's own PATH, not in
    // the one in `variables`.
    execvpe(arguments[0], arguments.data(), variables.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t told = ::write(failure, &error, sizeof error);
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the test, which
    // could otherwise print its pending output twice.
    _exit(127);
}

// `child` is what the program gets; `kept` what the test reads back, for a captured stream.
void Process::open_sink(Output kind, int given, Descriptor& child, Descriptor& kept)
{
    switch (kind) {
    case Output::captured:
        kept.reset(temporary_file());
        // If no temporary file could be made, -1 passes through here and the check below the
        // switch reports it.
        child.reset(dup_cloexec(kept.get()));
        break;
    case Output::closed:
        return;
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
        // A duplicate, so that closing `child` leaves the test's own descriptor open. Output and
        // error both sent to the file share one offset and do not overwrite each other.
        child.reset(dup_cloexec(given));
        break;
    }
    if (child.get() < 0) {
        cannot_start("cannot open output kind " + std::to_string(static_cast<int>(kind)) + ": " + std::strerror(errno));
    }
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

Ended run(const Launch& launch)
{
    Process process(launch);
    // Matters for a pipe, where a program that reads to the end would otherwise run until the time
    // limit.
    process.close_input();
    return process.wait();
}

}  // namespace fivesum::test_support
