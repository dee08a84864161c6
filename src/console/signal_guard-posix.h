#pragma once

#include <csignal>
#include <vector>

namespace fivesum::console {

// The signals a wait at the terminal deals with, caught for as long as the
// guard lives. A signal that would end the process runs `before_ending`
// (which must be safe in a signal handler) and then ends the process by its
// default action; one that would stop it is only noted, and held back
// outside `wait_mask()`, so that the waiter deals with a stop between whole
// steps. On leaving, every action replaced and the mask are put back exactly
// as found.
//
// A signal found ignored, blocked or handled stays so, except SIGCONT: it is
// let in at its default action, so that a continuing without a stop is
// dropped by the system and wakes nothing, while a wait that a stop cut
// short ends with EINTR once the process continues; a continuing after a
// stop of the guard's own is seen whatever SIGCONT's found disposition.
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

    // Whether the process is ours to stop by `signal_number`: found at its
    // default action and not blocked.
    bool may_stop_by(int signal_number) const;
    // Stops the process as `signal_number` would. True once it has
    // continued; false if the stop was discarded, as it is in an orphaned
    // process group, which nothing could continue.
    bool stop_by(int signal_number);

    // What a call that touches the terminal gives: 0 or the error it ended
    // with, and whether the process was stopped and continued meanwhile.
    struct Touched {
        int error;
        bool continued;
    };
    // Makes `call` (0 or -1 and errno) with `signal_number`, which must be
    // ours to stop by, at its default action and let in: from the
    // background the system stops the whole job by it, as it stops any job
    // touching its terminal, and the call is made again once the job
    // continues. The system decides at the call itself, so a job brought to
    // the foreground meanwhile is never stopped.
    Touched touch_as_a_job(int signal_number, int (*call)());

private:
    struct Replaced {
        int signal_number;
        struct sigaction found;
    };

    void replace(int signal_number, void (*handler)(int));
    // `signal_number` at its default action and let in, around a stop;
    // holding it back again tells whether the process has continued since.
    void let_stop(int signal_number);
    bool hold_stop(int signal_number);

    std::vector<Replaced> replaced_;
    sigset_t mask_found_;
    sigset_t wait_mask_;
};

}  // namespace fivesum::console
