#include "console.h"
#include "descriptor_io-posix.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace fivesum::console {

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
    // A reader that has gone away, or a file-size limit, must not kill the
    // process before the pause: the write fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    write_all(STDOUT_FILENO, text);
}

}  // namespace fivesum::console
