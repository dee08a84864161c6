#include "console.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace fivesum::console {

#ifdef _WIN32

StandardInput::StandardInput()
{
    // Text mode would drop the CR of each CR LF, so that the bytes counted
    // would not be the file's. Read raw, CR is white space all the same.
    _setmode(0, _O_BINARY);
}

std::size_t StandardInput::read(std::span<unsigned char> buffer)
{
    constexpr std::size_t largest_read = 1U << 30;  // _read takes an unsigned int
    const int count = _read(0, buffer.data(), static_cast<unsigned>(buffer.size() < largest_read ? buffer.size() : largest_read));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void StandardInput::leave_unread(std::size_t count)
{
    // On Windows seeking a pipe or a console is undefined, not an error.
    if (count != 0 && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(0))) == FILE_TYPE_DISK) {
        _lseeki64(0, -static_cast<long long>(count), SEEK_CUR);
    }
}

void write_standard_output(std::string_view text)
{
    // Through the C runtime, so that text mode turns the line feed into CR LF.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void pause()
{
    std::system("pause");
}

#else

namespace {

// Whether a read or write that failed with `errno` is to be tried again:
// after a signal, or once a descriptor that whoever started the program left
// non-blocking is ready, as a blocking one would have waited.
bool worth_retrying(int descriptor, short ready_for)
{
    if (errno == EINTR) {
        return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    pollfd waiting = {descriptor, ready_for, 0};
    while (poll(&waiting, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

StandardInput::StandardInput() = default;

std::size_t StandardInput::read(std::span<unsigned char> buffer)
{
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (!worth_retrying(STDIN_FILENO, POLLIN)) {
            return 0;
        }
    }
}

void StandardInput::leave_unread(std::size_t count)
{
    // Fails harmlessly where the input cannot seek: a pipe, a terminal.
    if (count != 0) {
        lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR);
    }
}

namespace {

void write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && worth_retrying(descriptor, POLLOUT)) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void write_standard_output(std::string_view text)
{
    // A reader that has gone away, or a file-size limit, must not kill the
    // process before the pause: the write fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    write_all(STDOUT_FILENO, text);
}

// POSIX shells have no "pause" command, so it is built in here and behaves
// like the Windows one at a terminal: a prompt, one key press with no Enter
// and no echo, then the end of the line. Without a terminal there is nobody
// to press a key, so it returns at once.
namespace {

termios settings_found;

// The signals that can end the wait; the terminal must be left as found.
constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void restore_terminal_and_end(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_found);
    // SA_RESETHAND has made the action the default again.
    raise(signal_number);
}

// The prompt goes to the terminal itself, never into a redirected standard output.
int open_terminal_for_writing()
{
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        return STDIN_FILENO;
    }
    const char* name = ttyname(STDIN_FILENO);
    return name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

void pause()
{
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &settings_found) != 0) {
        return;
    }
    struct sigaction previous[std::size(ending_signals)] = {};
    struct sigaction restoring = {};
    restoring.sa_handler = restore_terminal_and_end;
    restoring.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        sigaction(ending_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler == SIG_DFL) {  // an ignored signal stays ignored
            sigaction(ending_signals[i], &restoring, nullptr);
        }
    }

    termios one_key = settings_found;
    one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    one_key.c_cc[VMIN] = 1;
    one_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
    // Only now the prompt: a key pressed as soon as it shows is neither echoed nor lost.
    const int terminal = open_terminal_for_writing();
    write_all(terminal, "Press any key to continue . . . ");
    unsigned char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // A key may send several bytes (an arrow, say); they belong to this press.
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_found);

    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        sigaction(ending_signals[i], &previous[i], nullptr);
    }
    write_all(terminal, "\n");
    if (terminal != STDIN_FILENO && terminal >= 0) {
        close(terminal);
    }
}

#endif

}  // namespace fivesum::console
