// The program among the standard streams a process may be handed: an input
// file that is read on after it, or that is the output too, descriptors left
// non-blocking, calls that fail, an output that a file-size limit stops.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "descriptor_io-posix.h"
#include "process_runner.h"
#include "process_state.h"
#include "shown.h"

namespace fivesum::test_support {
namespace {

using std::chrono::milliseconds;

const std::string program = FIVESUM_PROGRAM;

// The program reads `input` from a file, then `cat` goes on reading the same
// open file and shows what the program left for whoever reads next.
Ended run_then_cat(const std::string& input)
{
    std::vector<std::string> command = {"/bin/sh", "-c", "\"$@\"; exec cat", "sh"};
    for (const std::string& word : program_launcher()) {
        command.push_back(word);
    }
    command.push_back(program);
    return run({.command = command, .launcher = {}, .input_bytes = input});
}

TEST(SharedInput, WhoeverReadsNextStartsRightAfterTheBytesTheReadingsTook)
{
    // 300 000 bytes span three of the blocks the program reads in.
    const std::string blocks_of_spaces(300'000, ' ');
    const std::string blocks_of_zeros(300'000, '0');
    struct Case {
        std::string input;
        std::string line;
        std::string rest;
    };
    const Case cases[] = {
        {"1 2 3 4 5\n6 7 8 9 10\n", "3+,-4.39557", "\n6 7 8 9 10\n"},
        {"1 2 3 4 5-6", "3+,-4.39557", "-6"},  // the byte that ends the fifth is no white space
        {"1 2 3 4 5", "3+,-4.39557", ""},
        {"1 2 3 4 5\n", "3+,-4.39557", "\n"},         // one byte read past the fifth
        {"1 2 x 4 5\n", "0.6+,-2.48651", "x 4 5\n"},  // a reading fails at "x"
        {"1 2 1e+ 4", "0.6+,-2.48651", " 4"},         // "1e+" is taken, then found incomplete
        {"1e39 2 3", "6.80565e+037+,-inf", " 2 3"},   // an overflow closes the input
        {blocks_of_spaces + "1 2 3 4 5 6", "3+,-4.39557", " 6"},
        {"1 2 3 4 0." + blocks_of_zeros + "5 6", "2+,-4.39557", " 6"},
    };
    for (const Case& row : cases) {
        const Ended ended = run_then_cat(row.input);
        EXPECT_EQ(ended.output, row.line + "\n" + row.rest) << "input: " << testkit::shown(row.input);
        EXPECT_EQ(ended.error_output, "");
        EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
    }
}

// A file of the test's own, opened as many times as a case needs; `size`
// past the contents makes a hole of zeros, which takes no room.
class NamedFile {
public:
    explicit NamedFile(const std::string& contents, off_t size = 0)
    {
        const int fd = mkstemp(name_.data());
        EXPECT_GE(fd, 0) << "no temporary file";
        EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        if (size > static_cast<off_t>(contents.size())) {
            EXPECT_EQ(ftruncate(fd, size), 0) << std::strerror(errno);
        }
        close(fd);
    }
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;
    ~NamedFile() { unlink(name_.c_str()); }

    const std::string& name() const { return name_; }
    int open(int flags) const { return ::open(name_.c_str(), flags | O_CLOEXEC); }
    off_t size() const
    {
        struct stat status = {};
        return stat(name_.c_str(), &status) == 0 ? status.st_size : -1;
    }
    // The bytes from `offset`, to the end or `most` of them.
    std::string contents(off_t offset = 0, std::size_t most = std::string::npos) const
    {
        std::string text;
        char block[4096];
        const int fd = open(O_RDONLY);
        for (ssize_t count; (count = pread(fd, block, std::min(sizeof block, most - text.size()), offset)) > 0;
             offset += count) {
            text.append(block, static_cast<std::size_t>(count));
        }
        close(fd);
        return text;
    }

private:
    std::string name_ = (std::filesystem::temp_directory_path() / "fivesum_streams_XXXXXX").string();
};

// The program with standard input at `input_fd` and standard output at `output_fd`.
Launch launch_on(int input_fd, int output_fd, const std::vector<std::string>& launcher = program_launcher())
{
    return {.command = {program},
            .launcher = launcher,
            .environment = launcher.empty() ? Launch{}.environment : traced_environment,
            .input = Input::closed,
            .output = Output::file,
            .output_file = output_fd,
            .before_exec = [input_fd] { dup2(input_fd, STDIN_FILENO); }};
}

Ended run_on(int input_fd, int output_fd, const std::vector<std::string>& launcher = program_launcher())
{
    return run(launch_on(input_fd, output_fd, launcher));
}

// The ways a shell makes standard input and output one file.
struct SharedForm {
    const char* shell_form;
    bool one_description;  // input and output share one offset
    int output_flags;
};
constexpr SharedForm shared_forms[] = {
    {"<> f >&0", true, O_RDWR},
    {"< f 1<> f", false, O_WRONLY},  // the output's own offset starts at 0
    {"< f >> f", false, O_WRONLY | O_APPEND},
};

// Whether the program can open its output's file anew for the line, as a
// WASI module, given no directory, cannot: it then writes the line there
// only where the output appends already.
#ifdef FIVESUM_PROGRAM_OPENS_NO_FILE
constexpr bool opens_its_output_anew = false;
#else
constexpr bool opens_its_output_anew = true;
#endif

// Standard input and output one file, run on twice, as by
// `{ fivesum; fivesum; } <> f >&0`: each line goes at the end of the file,
// after a line end if the file has none there, so that it overwrites none of
// the bytes left for the next reader and never joins the last number. The
// input stays right after the readings, unless only white space follows
// them: then it goes past the line, so that the next run takes nothing, as
// it would from the file alone, rather than the line.
TEST(SharedFile, TheLineGoesAfterAllThatIsLeftForTheNextReader)
{
    struct Case {
        std::string contents;
        std::int64_t size;  // past the contents: a hole of zeros
        std::string appended;
        std::array<off_t, 2> left_at;  // by each run
    };
    const Case cases[] = {
        {"1 2 3 4 5\n6 7 8 9 10\nTAIL\n", 0, "3+,-4.39557\n8+,-4.39557\n", {9, 20}},
        {"1 2 3 4 5 6 7 8 9 10", 0, "\n3+,-4.39557\n8+,-4.39557\n", {9, 20}},
        {"1 2 3 4 5\n", 0, "3+,-4.39557\n0+,-0\n", {22, 28}},  // nothing left but a line end
        {"1 2 3 4 5", 0, "\n3+,-4.39557\n0+,-0\n", {22, 28}},
        {"", 0, "0+,-0\n0+,-0\n", {6, 12}},
        // Past 4 GiB, as a 32-bit off_t cannot hold: the zeros are no white space.
        {"1 2 3 4 5 6 7 8 9 10\n", std::int64_t{5} << 30, "\n3+,-4.39557\n8+,-4.39557\n", {9, 20}},
    };
    for (const Case& row : cases) {
        for (const SharedForm& form : shared_forms) {
            if (!opens_its_output_anew && (form.output_flags & O_APPEND) == 0) {
                continue;  // no line there: the failed calls below show it
            }
            const NamedFile file(row.contents, static_cast<off_t>(row.size));
            const off_t size = file.size();
            ASSERT_EQ(size, std::max<std::int64_t>(row.size, std::ssize(row.contents))) << "the file not made";
            const std::string shown =
                std::string(form.shell_form) + " on \"" + row.contents + "\" of " + std::to_string(size) + " bytes";
            const int input_fd = file.open(form.one_description ? O_RDWR : O_RDONLY);
            const int output_fd = form.one_description ? input_fd : file.open(form.output_flags);
            for (const off_t left_at : row.left_at) {
                const Ended ended = run_on(input_fd, output_fd);
                EXPECT_EQ(lseek(input_fd, 0, SEEK_CUR), left_at) << shown;
                EXPECT_EQ(ended.error_output, "") << shown;
                EXPECT_TRUE(ended.exited_with_zero()) << shown << ", wait status " << ended.wait_status;
            }
            EXPECT_EQ(file.contents(0, row.contents.size()), row.contents) << shown;
            EXPECT_EQ(file.contents(size), row.appended) << shown;
            close(input_fd);
            if (output_fd != input_fd) {
                close(output_fd);
            }
        }
    }
}

// Another regular file is written where it stands, over what is there, as
// any program writes; only the input's own file is kept from that.
TEST(SharedFile, AnotherOutputFileIsWrittenWhereItStands)
{
    const NamedFile input("1 2 3 4 5");
    const NamedFile output(std::string(24, 'X'));
    const int input_fd = input.open(O_RDONLY);
    const int output_fd = output.open(O_WRONLY);
    lseek(output_fd, 4, SEEK_SET);
    const Ended ended = run_on(input_fd, output_fd);
    EXPECT_EQ(output.contents(), "XXXX3+,-4.39557\nXXXXXXXX");
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
    close(input_fd);
    close(output_fd);
}

// Writes `bytes` into a pipe or FIFO whose reader is the program.
void feed(int descriptor, std::string_view bytes)
{
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early must fail the test, not kill it
    EXPECT_TRUE(console::write_all(descriptor, bytes)) << "cannot write to the pipe: " << std::strerror(errno);
}

// Waits until the reader has taken all that was written into the pipe.
void wait_until_taken(int write_end)
{
    int waiting = 0;
    EXPECT_TRUE(eventually([&] { return ioctl(write_end, FIONREAD, &waiting) == 0 && waiting == 0; }))
        << "the program has not read what the pipe holds";
}

// A read that gives fewer bytes than the buffer holds leaves the bytes of an
// earlier, longer read after it: here a run of ones, so that a run measured
// past the end of what the read gave would take them too. Each piece goes
// into the pipe once the one before it has been taken, so that each is one
// read of its own, and each ends inside a run: of ones, then of the fifth
// number, whose end only the end of the input shows.
TEST(PipeInPieces, EachReadGivesOnlyItsOwnBytes)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // The first piece fills a new pipe exactly, before the program starts.
    feed(ends[1], "0." + std::string(65534, '1'));
    Process process(
        {.command = {program}, .input = Input::closed, .before_exec = [&ends] { dup2(ends[0], STDIN_FILENO); }});
    close(ends[0]);
    for (const std::string& piece : {std::string(100, '1'), std::string(" 2 3 4 5")}) {
        wait_until_taken(ends[1]);
        feed(ends[1], piece);
    }
    close(ends[1]);
    const Ended ended = process.wait();
    EXPECT_EQ(ended.output, "2.82222+,-5.23564\n");  // the first reading is 0.11111111, as from one read
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
}

TEST(OutputLimits, AFileSizeLimitCutsTheLineButNotTheRun)
{
    struct Case {
        rlim_t limit;
        std::string output;
    };
    for (const Case& row : {Case{0, ""}, Case{5, "3+,-4"}}) {
        const Ended ended = run({.command = {program}, .input_bytes = "1 2 3 4 5\n", .before_exec = [&row] {
                                     const rlimit size{row.limit, row.limit};
                                     setrlimit(RLIMIT_FSIZE, &size);
                                 }});
        EXPECT_EQ(ended.output, row.output) << "limit " << row.limit;
        EXPECT_EQ(ended.error_output, "");
        EXPECT_TRUE(ended.exited_with_zero()) << "limit " << row.limit << ", wait status " << ended.wait_status;
    }
}

void set_non_blocking(int descriptor)
{
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

// The processor time of a run whose standard input is a non-blocking pipe
// that holds "1 2 3" at the start and gets " 4 5" once the program, having
// taken the first part, has been left `held` with nothing more to read.
milliseconds processor_time_of_run(milliseconds held)
{
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    feed(ends[1], "1 2 3");
    Process process({.command = {program}, .input = Input::closed, .before_exec = [&ends] {
                         dup2(ends[0], STDIN_FILENO);
                         set_non_blocking(STDIN_FILENO);
                     }});
    close(ends[0]);
    wait_until_taken(ends[1]);
    std::this_thread::sleep_for(held);  // the time whose cost is measured, not a wait for the program
    feed(ends[1], " 4 5");
    close(ends[1]);
    const Ended ended = process.wait();
    EXPECT_EQ(ended.output, "3+,-4.39557\n") << "held " << held.count() << " ms";
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
    return ended.processor_time;
}

// The wait is a poll: trying the read again and again would also get the
// numbers, at the cost of a processor for as long as nothing comes. Only the
// difference from a run that does not wait counts, so that a costly start,
// under an emulator, adds nothing.
TEST(NonBlockingStreams, AnInputWithNothingYetIsWaitedForWithoutProcessorTime)
{
    const milliseconds held(1000);
    const milliseconds without_wait = processor_time_of_run(milliseconds(0));
    const milliseconds with_wait = processor_time_of_run(held);
    std::printf("processor time: %lld ms with a wait of %lld ms, %lld ms without\n",
                static_cast<long long>(with_wait.count()), static_cast<long long>(held.count()),
                static_cast<long long>(without_wait.count()));
    EXPECT_LT(with_wait - without_wait, held / 5);
}

TEST(NonBlockingStreams, AFullOutputIsWaitedForWhileItsReaderIsThere)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    set_non_blocking(ends[1]);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t count; (count = ::write(ends[1], filler.data(), filler.size())) > 0;) {
        filled += static_cast<std::size_t>(count);
    }
    ASSERT_EQ(errno, EAGAIN);

    Process process({.command = {program}, .input_bytes = "1 2 3 4 5", .output = Output::file, .output_file = ends[1]});
    close(ends[1]);
    // The pipe is drained only once the program waits on it.
    EXPECT_TRUE(eventually([&process] { return !process.running() || state_of(process.pid()) == 'S'; }));
    std::string received;
    char block[4096];
    for (pollfd readable{ends[0], POLLIN, 0}; poll(&readable, 1, 10'000) == 1;) {
        const ssize_t count = ::read(ends[0], block, sizeof block);
        if (count <= 0) {
            break;
        }
        received.append(block, static_cast<std::size_t>(count));
    }
    close(ends[0]);
    const Ended ended = process.wait();
    EXPECT_EQ(received.substr(std::min(filled, received.size())), "3+,-4.39557\n")
        << filled << " bytes were there before";
    EXPECT_TRUE(ended.exited_with_zero()) << "wait status " << ended.wait_status;
}

// Whether the last line of a trace is a wait that has not returned.
bool waits_in_poll(const std::string& trace)
{
    const std::string last = trace.substr(trace.rfind('\n') + 1);
    return (last.starts_with("poll(") || last.starts_with("ppoll(")) && last.find(" = ") == std::string::npos;
}

// Calls of the standard streams failed on purpose under strace. No ordinary
// run sees a read, a write or a wait interrupted by a signal, as the program
// has no handler while it reads; but the retries are shared with the pause,
// which has. Standard input is a non-blocking FIFO that holds "1 2 3" at the
// start and gets " 4 5" once the program waits for more (or has ended), so
// that it reads, waits and reads again.
TEST(InterruptedOrFailedCalls, AreRetriedOrEndTheInputAsEachCalls)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace, and the program run without an emulator";
    }
    const std::string fifo =
        (std::filesystem::temp_directory_path() / ("fivesum_fifo_" + std::to_string(getpid()))).string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        const char* injected;
        std::string output;
    };
    const Case cases[] = {
        {"read:error=EINTR:when=1", "3+,-4.39557\n"},
        {"poll,ppoll:error=EINTR:when=1", "3+,-4.39557\n"},
        {"write:error=EINTR:when=1", "3+,-4.39557\n"},
        {"write:retval=1:when=1", "+,-4.39557\n"},              // the first byte taken: the rest follows
        {"read:error=EIO:when=2", "1.2+,-3.62468\n"},           // the end of the input, after what was read
        {"poll,ppoll:error=ENOMEM:when=1", "1.2+,-3.62468\n"},  // not tried again for ever
    };
    for (const Case& row : cases) {
        const NamedFile output("");
        const NamedFile trace("");
        const int input_fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int feeding_fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const int output_fd = output.open(O_WRONLY);
        feed(feeding_fd, "1 2 3");
        Process process({.command = {program},
                         .launcher = {strace, "-o", trace.name(), "-P", fifo, "-P", output.name(),
                                      "--trace=read,write,poll,ppoll", std::string("--inject=") + row.injected},
                         .environment = traced_environment,
                         .input = Input::closed,
                         .output = Output::file,
                         .output_file = output_fd,
                         .before_exec = [input_fd] { dup2(input_fd, STDIN_FILENO); }});
        close(input_fd);
        close(output_fd);
        EXPECT_TRUE(eventually([&] { return !process.running() || waits_in_poll(trace.contents()); }))
            << row.injected << ": never waited; the trace:\n"
            << trace.contents();
        std::signal(SIGPIPE, SIG_IGN);
        console::write_all(feeding_fd, " 4 5");  // fails where the program has ended
        close(feeding_fd);
        const Ended ended = process.wait();
        EXPECT_EQ(output.contents(), row.output) << row.injected;
        EXPECT_NE(trace.contents().find("(INJECTED)"), std::string::npos)
            << row.injected << " not injected; the trace:\n"
            << trace.contents();
        EXPECT_EQ(ended.error_output, "") << row.injected;
        EXPECT_TRUE(ended.exited_with_zero()) << row.injected << ", wait status " << ended.wait_status;
    }
    unlink(fifo.c_str());
}

// A call on the input's own file that fails leaves what was left unread as
// it was: the line is not written where it could cover it.
TEST(SharedFile, AFailedCallCoversNothingLeftUnread)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace, and the program run without an emulator";
    }
    struct Case {
        const char* calls;
        // The first lseek moves the input back over what it read ahead, the
        // third and fourth move the output past the line; the first two
        // preads find the rest.
        int when;
        std::string contents;
        std::string appended;
        off_t left_at;
        const SharedForm& form = shared_forms[0];
    };
    const std::string ten = "1 2 3 4 5 6 7 8 9 10";
    const Case cases[] = {
        {"%fstat", 1, ten, "", 9},                             // the input's
        {"%fstat", 2, ten, "", 9},                             // the output's
        {"%fstat", 3, ten, "", 9},                             // the end
        {"lseek,_llseek", 2, ten, "", 9},                      // where the input stands
        {"lseek,_llseek", 5, ten, "\n3+,-4.39557\n", 33},      // the input put back: it stays at the end
        {"pread64", 1, "1 2 3 4 5\n", "3+,-4.39557\n", 9},     // the rest unknown: it may be readings
        {"pread64", 3, "1 2 3 4 5\n", "\n3+,-4.39557\n", 23},  // the last byte unknown: a line end first
        {"write", 1, "1 2 3 4 5\n", "", 9},                    // nothing written: the input stays
        {"write", 1, "1 2 3 4 5\n", "", 9, shared_forms[1]},
        // The file not opened anew: written only where the output appends already.
        {"openat", 1, "1 2 3 4 5\n", "", 9},
        {"openat", 1, "1 2 3 4 5\n", "", 9, shared_forms[1]},  // the input not moved to the output's offset
        {"openat", 1, "1 2 3 4 5\n", "3+,-4.39557\n", 22, shared_forms[2]},
    };
    for (const Case& row : cases) {
        const NamedFile file(row.contents);
        const std::string injected = std::string(row.calls) + ":error=EIO:when=" + std::to_string(row.when);
        const std::string shown = std::string(row.form.shell_form) + ", " + injected;
        const NamedFile trace("");
        const int input_fd = file.open(row.form.one_description ? O_RDWR : O_RDONLY);
        const int output_fd = row.form.one_description ? input_fd : file.open(row.form.output_flags);
        const Ended ended = run_on(input_fd, output_fd,
                                   {strace, "-o", trace.name(), "--quiet=path-resolution", "-P", file.name(), "-P",
                                    "/proc/self/fd/1", std::string("--trace=") + row.calls, "--inject=" + injected});
        EXPECT_NE(trace.contents().find("(INJECTED)"), std::string::npos) << shown << " not injected";
        EXPECT_EQ(file.contents(), row.contents + row.appended) << shown;
        EXPECT_EQ(lseek(input_fd, 0, SEEK_CUR), row.left_at) << shown;
        EXPECT_EQ(ended.error_output, "") << shown;
        EXPECT_TRUE(ended.exited_with_zero()) << shown << ", wait status " << ended.wait_status;
        close(input_fd);
        if (output_fd != input_fd) {
            close(output_fd);
        }
    }
}

// Another process appends to the shared file as the program writes its line,
// as a log writer with O_APPEND does: strace stops the program right after
// its last look at the file (whether it ends a line, its third pread), or
// right after the write, and the test appends a record before letting it go
// on. The record stays whole, and where it comes after the line, the input
// is left between them, so that whoever reads on gets the record. Or a
// signal that ends the program comes at the write itself. Each time the
// output's flags are left as found: O_APPEND, set on the description for the
// write alone, is put back before any signal can end the program.
TEST(SharedFile, WhatAnotherProcessAppendsMeanwhileStaysAndTheFlagsAsFound)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace, and the program run without an emulator";
    }
    struct Case {
        const char* injected;
        std::string appended_meanwhile;  // while stopped; empty where it is not
        bool before_the_line;
        int ending_signal;
    };
    const std::string record = "w0000001\n";
    const Case cases[] = {
        {"pread64:signal=SIGSTOP:when=3", record, true, 0},
        {"write:signal=SIGSTOP:when=1", record, false, 0},
        {"write:signal=SIGTERM:when=1", "", true, SIGTERM},
    };
    const std::string readings = "1 2 3 4 5\n";
    const std::string line = "3+,-4.39557\n";
    for (const Case& row : cases) {
        for (const SharedForm& form : shared_forms) {
            const std::string shown = std::string(form.shell_form) + ", " + row.injected;
            const NamedFile file(readings);
            const NamedFile trace("");
            const int input_fd = file.open(form.one_description ? O_RDWR : O_RDONLY);
            const int output_fd = form.one_description ? input_fd : file.open(form.output_flags);
            const int flags = fcntl(output_fd, F_GETFL);
            Process process(launch_on(input_fd, output_fd,
                                      {strace, "-f", "-o", trace.name(), "-P", file.name(), "--trace=pread64,write",
                                       std::string("--inject=") + row.injected}));
            if (!row.appended_meanwhile.empty()) {
                pid_t stopped = 0;
                EXPECT_TRUE(eventually([&] {
                    return (stopped = stopped_in(trace.contents())) != 0 || !process.running();
                })) << shown
                    << ": never stopped; the trace:\n"
                    << trace.contents();
                const int appending_fd = file.open(O_WRONLY | O_APPEND);
                EXPECT_TRUE(console::write_all(appending_fd, row.appended_meanwhile));
                close(appending_fd);
                if (stopped != 0) {
                    kill(stopped, SIGCONT);
                }
            }
            const Ended ended = process.wait();
            const std::string before = row.before_the_line ? row.appended_meanwhile : "";
            EXPECT_EQ(file.contents(), readings + before + line + (row.before_the_line ? "" : row.appended_meanwhile))
                << shown;
            EXPECT_EQ(fcntl(output_fd, F_GETFL), flags) << shown;
            if (row.ending_signal == 0) {
                EXPECT_EQ(lseek(input_fd, 0, SEEK_CUR), std::ssize(readings + before + line)) << shown;
                EXPECT_TRUE(ended.exited_with_zero()) << shown << ", wait status " << ended.wait_status;
            } else {
                EXPECT_TRUE(WIFSIGNALED(ended.wait_status) && WTERMSIG(ended.wait_status) == row.ending_signal)
                    << shown << ", wait status " << ended.wait_status;
            }
            close(input_fd);
            if (output_fd != input_fd) {
                close(output_fd);
            }
        }
    }
}

// A process that shares the output's open file description, under the
// shell's `<> f` or `1<> f`, and updates a record in place with pwrite, finds
// it where it put it: strace stops the program right after its write, and
// the test, as that sharer, rewrites the record meanwhile. (On Linux a pwrite
// through a description with O_APPEND goes to the end instead.) Where the
// description appends by the user's own `>>`, so does the sharer's pwrite,
// whatever the program does.
TEST(SharedFile, ASharersWritesInPlaceStayWhereItPutsThem)
{
    const std::string strace = strace_for_the_program();
    if (strace.empty()) {
        GTEST_SKIP() << "needs strace, and the program run without an emulator";
    }
    const std::string readings = "1 2 3 4 5\nstatus:000\n";
    const std::string_view update = "status:999\n";
    for (const SharedForm& form : shared_forms) {
        if ((form.output_flags & O_APPEND) != 0) {
            continue;
        }
        const NamedFile file(readings);
        const NamedFile trace("");
        const int input_fd = file.open(form.one_description ? O_RDWR : O_RDONLY);
        const int output_fd = form.one_description ? input_fd : file.open(form.output_flags);
        Process process(launch_on(input_fd, output_fd,
                                  {strace, "-f", "-o", trace.name(), "-P", file.name(), "--trace=write",
                                   "--inject=write:signal=SIGSTOP:when=1"}));
        pid_t stopped = 0;
        EXPECT_TRUE(eventually([&] { return (stopped = stopped_in(trace.contents())) != 0 || !process.running(); }))
            << form.shell_form << ": never stopped; the trace:\n"
            << trace.contents();
        EXPECT_EQ(pwrite(output_fd, update.data(), update.size(), 10), std::ssize(update)) << std::strerror(errno);
        if (stopped != 0) {
            kill(stopped, SIGCONT);
        }
        const Ended ended = process.wait();
        EXPECT_EQ(file.contents(), "1 2 3 4 5\nstatus:999\n3+,-4.39557\n") << form.shell_form;
        EXPECT_TRUE(ended.exited_with_zero()) << form.shell_form << ", wait status " << ended.wait_status;
        close(input_fd);
        if (output_fd != input_fd) {
            close(output_fd);
        }
    }
}

}  // namespace
}  // namespace fivesum::test_support
