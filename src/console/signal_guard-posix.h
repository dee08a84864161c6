#pragma once

#include <csignal>
#include <vector>

namespace fivesum::console {

// The signals a wait at the terminal deals with, caught for as long as the
// guard lives. A signal that would end the process runs `before_ending`
// (which must be safe in a signal handler) and then ends the process by its
// default action; one that would stop it, and SIGCONT, are only noted, and
// held back outside `wait_mask()`, so that the waiter deals with a stop or a
// continuing between whole steps. On leaving, every action replaced and the
// mask are put back exactly as found.
//
// A signal found ignored, blocked or handled stays so, except SIGCONT: a
// continuing after a stop is seen whatever its found disposition.
//
// One guard at a time: the signal actions are the process's, and a second
// would take over the first one's (an assertion says so).
class SignalGuard {
public:
    explicit SignalGuard(void (*before_ending)());
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // The mask to wait with: what is caught comes in under it.
    const sigset_t& wait_mask() const { return wait_mask_; }

    // The stop signal that has come, or 0; asking forgets it.
    int stop_received();
    // Whether a SIGCONT has come; asking forgets it.
    bool continued();

    // Whether the process is ours to stop by `signal_number`: found at its
    // default action and not blocked.
    bool may_stop_by(int signal_number) const;
    // Stops the process as `signal_number` would. True once it has
    // continued; false if the stop was discarded, as it is in an orphaned
    // process group, which nothing could continue.
    bool stop_by(int signal_number);

private:
    struct Replaced {
        int signal_number;
        struct sigaction found;
    };

    void replace(int signal_number, void (*handler)(int));

    std::vector<Replaced> replaced_;
    sigset_t mask_found_;
    sigset_t wait_mask_;
};

}  // namespace fivesum::console
