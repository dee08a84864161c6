#include "signal_guard-posix.h"
#include "assertions.h"

#include <gtest/gtest.h>

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace fivesum::console {
namespace {

void nothing() {}

// The handlers reach the live guard through the file's state: a second guard
// at a time is refused, and one after another is not.
TEST(SignalGuard, IsOneAtATime)
{
    if (!testkit::assertions_on) {
        GTEST_SKIP() << "the assertions are off (NDEBUG)";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const SignalGuard first(nothing);
            const SignalGuard second(nothing);
        },
        "one SignalGuard at a time");
    {
        const SignalGuard first(nothing);
    }
    const SignalGuard next(nothing);
}

// Each signal's action, as a text that tells one from another.
std::vector<std::string> actions_now()
{
    std::vector<std::string> actions;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction action = {};
        if (sigaction(signal_number, nullptr, &action) == 0) {
            actions.push_back(std::to_string(signal_number) + ": handler "
                              + std::to_string(reinterpret_cast<std::uintptr_t>(action.sa_handler)) + ", flags "
                              + std::to_string(action.sa_flags));
        }
    }
    return actions;
}

std::vector<int> blocked_now()
{
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    std::vector<int> blocked;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&mask, signal_number) == 1) {
            blocked.push_back(signal_number);
        }
    }
    return blocked;
}

void set_action(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigaction(signal_number, &action, nullptr);
}

void block(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Waits as the pause does, with the guard's mask; true once a signal has
// come in. The time limit is only a ceiling for a hang.
bool came_in(const SignalGuard& signals)
{
    const timespec ceiling = {20, 0};
    return pselect(0, nullptr, nullptr, nullptr, &ceiling, &signals.wait_mask()) == -1 && errno == EINTR;
}

volatile std::sig_atomic_t stop_handled = 0;

extern "C" void handle_stop(int)
{
    stop_handled = 1;
}

extern "C" void handle_continuing(int) {}

extern "C" void handle_termination(int) {}

// Each test starts as a shell starts a program: every signal at its default
// action and none blocked. The test program's own come back afterwards, once
// anything a failing test left pending has been dropped by ignoring it: a
// stop at its default action would stop the tests.
class SignalGuardFromDefaults : public testing::Test {
protected:
    SignalGuardFromDefaults()
    {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            if (sigaction(signal_number, nullptr, &found_[signal_number]) == 0) {
                set_action(signal_number, SIG_DFL);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, &mask_found_);
    }

    ~SignalGuardFromDefaults() override
    {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            set_action(signal_number, SIG_IGN);
        }
        sigprocmask(SIG_SETMASK, &mask_found_, nullptr);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            sigaction(signal_number, &found_[signal_number], nullptr);
        }
    }

private:
    struct sigaction found_[NSIG] = {};
    sigset_t mask_found_;
};

// A signal sent meanwhile, held back outside the wait, meets its found
// action once the guard has gone.
TEST_F(SignalGuardFromDefaults, PutsBackEveryActionAndTheMaskAsFound)
{
    set_action(SIGHUP, SIG_IGN);
    set_action(SIGTERM, handle_termination);
    set_action(SIGCONT, handle_continuing);
    set_action(SIGTSTP, handle_stop);
    block(SIGUSR2);
    block(SIGTTOU);
    const std::vector<std::string> actions_found = actions_now();
    const std::vector<int> blocked_found = blocked_now();
    stop_handled = 0;
    {
        const SignalGuard signals(nothing);
        EXPECT_NE(actions_now(), actions_found) << "nothing caught";
        struct sigaction continuing = {};
        sigaction(SIGCONT, nullptr, &continuing);
        EXPECT_EQ(continuing.sa_handler, SIG_DFL) << "a continuing without a stop would reach its found handler";
        kill(getpid(), SIGTSTP);
        EXPECT_EQ(stop_handled, 0) << "SIGTSTP came in outside the wait";
    }
    EXPECT_EQ(actions_now(), actions_found);
    EXPECT_EQ(blocked_now(), blocked_found);
    EXPECT_EQ(stop_handled, 1) << "the SIGTSTP sent meanwhile did not meet its found action";
}

// A stop signal that the guard must catch: left at its default action, it
// would stop the tests.
void send_stop(const SignalGuard& signals, int stop)
{
    ASSERT_TRUE(signals.may_stop_by(stop)) << sigabbrev_np(stop) << " is left at its default action";
    kill(getpid(), stop);
}

// With nothing blocked, as a shell starts a program, or with SIGCONT and
// SIGUSR1 blocked by whoever started it.
class SignalGuardInTheWait : public SignalGuardFromDefaults, public testing::WithParamInterface<bool> {};

// Stops come in only in the wait, and each is told once; a continuing
// without a stop is dropped by the system, leaving nothing to wake a wait;
// a signal found blocked stays held back in the wait too.
TEST_P(SignalGuardInTheWait, LetsInStopsAndContinuingsAloneAndTellsEachOnce)
{
    const bool found_blocked = GetParam();
    if (found_blocked) {
        block(SIGCONT);
        block(SIGUSR1);
        kill(getpid(), SIGUSR1);
    }
    SignalGuard signals(nothing);
    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(sigabbrev_np(stop));
        send_stop(signals, stop);
        EXPECT_EQ(signals.stop_received(), 0) << "outside the wait";
        ASSERT_TRUE(came_in(signals));
        EXPECT_EQ(signals.stop_received(), stop);
        EXPECT_EQ(signals.stop_received(), 0) << "asked again";
    }
    kill(getpid(), SIGCONT);
    struct sigaction continuing = {};
    sigaction(SIGCONT, nullptr, &continuing);
    EXPECT_EQ(continuing.sa_handler, SIG_DFL) << "a continuing would wake the wait";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGCONT), 0) << "a continuing is held for the wait";
    EXPECT_EQ(sigismember(&pending, SIGUSR1), found_blocked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(, SignalGuardInTheWait, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "WithSIGCONTAndSIGUSR1Blocked" : "WithNothingBlocked";
});

// A stop that the last guard never asked for is not the next one's.
TEST_F(SignalGuardFromDefaults, CarriesNothingOverToTheNextGuard)
{
    {
        const SignalGuard first(nothing);
        send_stop(first, SIGTSTP);
        ASSERT_TRUE(came_in(first));
    }
    SignalGuard next(nothing);
    EXPECT_EQ(next.stop_received(), 0);
}

}  // namespace
}  // namespace fivesum::console
