#include "instruction_sets.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace fivesum {

void PrintTo(const InstructionSet& set, std::ostream* out)
{
    *out << set.name;
}

namespace {

constexpr std::string_view white_space = " \t\n\v\f\r";

struct Run {
    const char* name;
    std::size_t (*Scanners::*measure)(const unsigned char*, std::size_t);
    std::string_view fill;  // the run as it stands before a byte is changed
    std::string_view members;
};

void PrintTo(const Run& run, std::ostream* out)
{
    *out << run.name;
}

const Run runs[] = {
    {"MixedWhiteSpace", &Scanners::white_space, white_space, white_space},
    {"Spaces", &Scanners::white_space, " ", white_space},  // the spaces' own pass, then the full test
    {"Digits", &Scanners::digits, "0123456789", "0123456789"},
    {"Zeros", &Scanners::zeros, "0", "0"},
};

class ByteRuns : public testing::TestWithParam<std::tuple<InstructionSet, Run>> {};

// Every byte value at every position of a run two blocks and a byte long,
// for every start offset within a vector, so that each byte passes through
// every lane of the vector code, both halves of a block, and the overlapping
// last block and the byte-by-byte end. The run ends where its memory does,
// so that a read past it shows under AddressSanitizer.
TEST_P(ByteRuns, StopAtEveryByteOutsideTheirClassWhereverItFalls)
{
    const auto& [set, run] = GetParam();
    if (!set.usable()) {
        GTEST_SKIP() << "this processor cannot run the " << set.name << " scanners";
    }
    const auto measure = (*set.scanners).*run.measure;
    constexpr std::size_t offsets = 16;
    constexpr std::size_t length = 2 * scan_block + 1;
    for (std::size_t offset = 0; offset < offsets; ++offset) {
        std::vector<unsigned char> bytes(offset + length);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(run.fill[i % run.fill.size()]);
        }
        for (int value = 0; value <= 0xFF; ++value) {
            const bool member = run.members.find(static_cast<char>(value)) != std::string_view::npos;
            for (std::size_t at = 0; at < length; ++at) {
                const unsigned char kept = std::exchange(bytes[offset + at], static_cast<unsigned char>(value));
                ASSERT_EQ(measure(bytes.data() + offset, length), member ? length : at)
                    << "byte " << value << " at " << at << " from offset " << offset << " of a run of "
                    << testing::PrintToString(std::string(run.fill));
                bytes[offset + at] = kept;
            }
        }
    }
}

// The choice falls back on the last set, and the rows above of a set this
// processor cannot run are skipped: the last must run on any processor.
TEST(InstructionSets, TheLastRunsOnAnyProcessor)
{
    EXPECT_TRUE(instruction_sets().back().usable()) << instruction_sets().back().name;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, ByteRuns,
                         testing::Combine(testing::ValuesIn(instruction_sets().begin(), instruction_sets().end()),
                                          testing::ValuesIn(runs)),
                         [](const testing::TestParamInfo<std::tuple<InstructionSet, Run>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace fivesum
