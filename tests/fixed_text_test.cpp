#include "fixed_text.h"
#include "assertions.h"

#include <gtest/gtest.h>

namespace fivesum {
namespace {

// A text may fill its capacity, and not one character more: the line and the
// numbers are sized for the longest they can be, and a longer one is a fault.
TEST(FixedText, HoldsUpToItsCapacityAndRefusesMore)
{
    FixedText<3> text;
    text.append("ab");
    text.append('c');
    EXPECT_EQ(text.view(), "abc");
    if (!testkit::assertions_on) {
        GTEST_SKIP() << "the assertions are off (NDEBUG)";
    }
    EXPECT_DEATH_IF_SUPPORTED(text.append('d'), "longer than its capacity");
}

}  // namespace
}  // namespace fivesum
