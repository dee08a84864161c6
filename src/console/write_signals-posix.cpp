/*
 * Swaps the process-wide actions of two signals for SIG_IGN on construction and reinstates the
 * saved ones on destruction, pairing signal and action by index.
 */
#include "write_signals.h"

#include <array>
#include <csignal>
#include <iterator>

namespace fivesum::console {
namespace {

constexpr int write_signals[] = {SIGPIPE, SIGXFSZ};

// Their actions as the guard found them.
std::array<struct sigaction, std::size(write_signals)> found = {};

}  // namespace

WriteSignalsIgnored::WriteSignalsIgnored()
{
    struct sigaction ignored = {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // A second guard alive at once would save SIG_IGN over the actions first found.
        sigaction(write_signals[i], &ignored, &found[i]);
    }
}

WriteSignalsIgnored::~WriteSignalsIgnored()
{
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Puts back handler, mask and flags together; a signal found ignored stays ignored.
        sigaction(write_signals[i], &found[i], nullptr);
    }
}

}  // namespace fivesum::console
