#include "console.h"
#include "descriptor_io-posix.h"

#include <cerrno>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fivesum::console {
namespace {

// Whether a read or write that failed with `errno` is to be tried again:
// after a signal, or once a non-blocking descriptor is ready, as a blocking
// one would have waited. `ready_for` is POLLIN or POLLOUT.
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

bool output_is_input_file()
{
    struct stat input = {};
    struct stat output = {};
    return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode)
        && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

}  // namespace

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

void write_standard_output(std::string_view text)
{
    stop_write_signals();
    if (!output_is_input_file()) {
        write_all(STDOUT_FILENO, text);
        return;
    }
    // Written where the output stands, the input's own offset or one before
    // it, the line could cover bytes left for whoever reads next, so it goes
    // at the end of the file; the input, whose offset the output may share,
    // is then put back where the readings left it.
    const off_t left_at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    lseek(STDOUT_FILENO, 0, SEEK_END);
    write_all(STDOUT_FILENO, text);
    lseek(STDIN_FILENO, left_at, SEEK_SET);
}

}  // namespace fivesum::console
