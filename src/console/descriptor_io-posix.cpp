#include "descriptor_io-posix.h"

#include <cerrno>

#include <poll.h>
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

}  // namespace

bool write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && worth_retrying(descriptor, POLLOUT)) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::size_t read_some(int descriptor, std::span<unsigned char> buffer)
{
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (!worth_retrying(descriptor, POLLIN)) {
            return 0;
        }
    }
}

}  // namespace fivesum::console
