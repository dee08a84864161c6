#include "signal_guard-posix.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

namespace fivesum::console {
namespace {

// The signals whose default action ends the process (SIGKILL cannot be
// caught), apart from the real-time ones.
constexpr int ending_signals[] = {
    SIGABRT,   SIGALRM, SIGBUS,  SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGPIPE, SIGQUIT, SIGSEGV,
    SIGSYS,    SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,  // the same as SIGIO where both exist; elsewhere SIGIO is ignored by default
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The real-time signals, which end the process too, where the system has them.
#if defined(SIGRTMIN) && defined(SIGRTMAX)
const int lowest_real_time = SIGRTMIN;
const int highest_real_time = SIGRTMAX;
#else
const int lowest_real_time = 1;
const int highest_real_time = 0;
#endif

constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What the handlers have to go on, and what they leave for the waiter.
// What the handlers reach, for the one guard that lives: a process has one
// set of signal actions, so a second guard at a time would take over the
// first one's.
namespace live {
void (*before_ending)() = nullptr;
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t continuing_seen = 0;
}  // namespace live

void set_action(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // Nothing interrupts our handlers, nor does putting the terminal back
    // from the background stop the process.
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

sigset_t only(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    return set;
}

// Raised again at its default action and let in alone, the signal ends the
// process right here: any other that came meanwhile stays held back, so the
// parent sees the first one delivered as the cause.
extern "C" void end_by(int signal_number)
{
    live::before_ending();
    set_action(signal_number, SIG_DFL);
    raise(signal_number);
    const sigset_t ending = only(signal_number);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

extern "C" void note_stop(int signal_number)
{
    live::stop_signal = signal_number;
}

extern "C" void note_continuing(int)
{
    live::continuing_seen = 1;
}

}  // namespace

SignalGuard::SignalGuard(void (*before_ending)())
{
    assert(live::before_ending == nullptr && "one SignalGuard at a time");
    live::before_ending = before_ending;
    sigset_t job_control;
    sigemptyset(&job_control);
    for (const int signal_number : stopping_signals) {
        sigaddset(&job_control, signal_number);
    }
    sigprocmask(SIG_BLOCK, &job_control, &mask_found_);
    wait_mask_ = mask_found_;
    sigdelset(&wait_mask_, SIGCONT);

    for (const int signal_number : ending_signals) {
        replace(signal_number, end_by);
    }
    for (int signal_number = lowest_real_time; signal_number <= highest_real_time; ++signal_number) {
        replace(signal_number, end_by);
    }
    for (const int signal_number : stopping_signals) {
        replace(signal_number, note_stop);
    }
    struct sigaction found = {};
    sigaction(SIGCONT, nullptr, &found);
    replaced_.push_back({SIGCONT, found});
    set_action(SIGCONT, SIG_DFL);
    const sigset_t continuing = only(SIGCONT);
    sigprocmask(SIG_UNBLOCK, &continuing, nullptr);
    live::stop_signal = 0;
}

// Signals that came meanwhile take their found action now.
SignalGuard::~SignalGuard()
{
    for (const Replaced& signal : replaced_) {
        sigaction(signal.signal_number, &signal.found, nullptr);
    }
    sigprocmask(SIG_SETMASK, &mask_found_, nullptr);
    live::before_ending = nullptr;
}

void SignalGuard::replace(int signal_number, void (*handler)(int))
{
    struct sigaction found = {};
    if (sigismember(&mask_found_, signal_number) == 0 && sigaction(signal_number, nullptr, &found) == 0
        && found.sa_handler == SIG_DFL) {
        replaced_.push_back({signal_number, found});
        set_action(signal_number, handler);
    }
}

int SignalGuard::stop_received()
{
    const int signal_number = live::stop_signal;
    live::stop_signal = 0;
    return signal_number;
}

bool SignalGuard::may_stop_by(int signal_number) const
{
    return signal_number != SIGCONT
        && std::any_of(replaced_.begin(), replaced_.end(),
                       [signal_number](const Replaced& signal) { return signal.signal_number == signal_number; });
}

bool SignalGuard::stop_by(int signal_number)
{
    let_stop(signal_number);
    raise(signal_number);
    return hold_stop(signal_number);
}

SignalGuard::Touched SignalGuard::touch_as_a_job(int signal_number, int (*call)())
{
    let_stop(signal_number);
    // A continuing cuts the call short, its handler having run: the call is
    // made again, and stops the job again if that is still in the background.
    int error = 0;
    while (call() != 0) {
        error = errno;
        if (error != EINTR) {
            break;
        }
        error = 0;
    }
    return {error, hold_stop(signal_number)};
}

// Only while a stop is let in is the continuing caught: it ends the stop,
// and its handler says that there was one.
void SignalGuard::let_stop(int signal_number)
{
    set_action(signal_number, SIG_DFL);
    set_action(SIGCONT, note_continuing);
    live::continuing_seen = 0;
    const sigset_t stopping = only(signal_number);
    sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
}

bool SignalGuard::hold_stop(int signal_number)
{
    const sigset_t stopping = only(signal_number);
    sigprocmask(SIG_BLOCK, &stopping, nullptr);
    set_action(SIGCONT, SIG_DFL);
    set_action(signal_number, note_stop);
    return live::continuing_seen != 0;
}

}  // namespace fivesum::console
