#include "byte_runs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fivesum {
namespace {

class ByteRuns : public testing::TestWithParam<ByteRunPath> {};

}  // namespace

void PrintTo(const ByteRunPath& path, std::ostream* out)
{
    *out << path.name;
}

namespace {

// Every byte value at every position of a run two blocks and a byte long,
// for every start offset within a vector, so that each byte passes through
// every lane of the vector code, both halves of a block, and the overlapping
// last block and the byte-by-byte end.
TEST_P(ByteRuns, StopAtEveryByteOutsideTheirClassWhereverItFalls)
{
    const ByteRunPath& path = GetParam();
    if (!path.usable()) {
        GTEST_SKIP() << "this processor cannot run the " << path.name << " scanners";
    }
    struct Run {
        std::size_t (*measure)(const unsigned char*, std::size_t);
        std::string_view fill;  // the run as it stands before a byte is changed
        std::string_view members;
    };
    const ByteRunKernels& kernels = *path.kernels;
    constexpr std::string_view white_space = " \t\n\v\f\r";
    const Run runs[] = {
        {kernels.white_space, white_space, white_space},
        {kernels.white_space, " ", white_space},  // the spaces' own pass, then the full test
        {kernels.digits, "0123456789", "0123456789"},
        {kernels.zeros, "0", "0"},
    };
    constexpr std::size_t offsets = 16;
    constexpr std::size_t length = 2 * scan_block + 1;
    for (const Run& run : runs) {
        std::vector<unsigned char> bytes(offsets + length);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(run.fill[i % run.fill.size()]);
        }
        for (std::size_t offset = 0; offset < offsets; ++offset) {
            const unsigned char* start = bytes.data() + offset;
            for (int value = 0; value <= 0xFF; ++value) {
                const bool member = run.members.find(static_cast<char>(value)) != std::string_view::npos;
                for (std::size_t at = 0; at < length; ++at) {
                    const unsigned char kept = std::exchange(bytes[offset + at], static_cast<unsigned char>(value));
                    ASSERT_EQ(run.measure(start, length), member ? length : at)
                        << path.name << ": byte " << value << " at " << at << " from offset " << offset
                        << " of a run of " << testing::PrintToString(std::string(run.fill));
                    bytes[offset + at] = kept;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, ByteRuns, testing::ValuesIn(byte_run_paths().begin(), byte_run_paths().end()),
                         [](const testing::TestParamInfo<ByteRunPath>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fivesum
