#include "signal_guard-posix.h"
#include "assertions.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace fivesum::console
