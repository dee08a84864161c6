#include "write_signals.h"

#include <array>
#include <csignal>
#include <iterator>

namespace fivesum::console {

void without_write_signals(const std::function<void()>& write)
{
    constexpr int write_signals[] = {SIGPIPE, SIGXFSZ};
    struct sigaction ignored = {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    std::array<struct sigaction, std::size(write_signals)> found = {};
    for (std::size_t i = 0; i < found.size(); ++i) {
        sigaction(write_signals[i], &ignored, &found[i]);
    }
    write();
    for (std::size_t i = 0; i < found.size(); ++i) {
        sigaction(write_signals[i], &found[i], nullptr);
    }
}

}  // namespace fivesum::console
