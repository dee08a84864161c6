#include "byte_runs.h"
#include "byte_sources.h"
#include "byte_stream.h"
#include "program_readings.h"
#include "readings.h"
#include "readings_outcome.h"
#include "shown.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace fivesum {
namespace {

using testkit::bytes_of;
using testkit::read_from;  // the bytes used left at 0, as the cases expect
using testkit::ReadingsOutcome;
using testkit::shown;
using testkit::TrickleSource;

constexpr float largest = std::numeric_limits<float>::max();

struct ReadingCase {
    std::string input;
    Readings expected;
    bool open_after;  // whether a sixth reading could still take bytes
};

std::string repeated(std::size_t count, char c)
{
    return std::string(count, c);
}

// The exact decimal midpoints where rounding changes direction.
const std::string one_and_half_ulp = "1.000000059604644775390625";         // 1 + 2^-24
const std::string one_and_three_half_ulps = "1.000000178813934326171875";  // 1 + 3 * 2^-24
const std::string half_smallest_subnormal =                                // 2^-150, times 10^46
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625";
const std::string below_smallest_normal =  // 2^-126 - 2^-150, between the largest subnormal and the smallest normal
    "1."
    "1754942807573642917278829910357665133228589927589904276829631184250030649651730385585324256680905818939208984375";
const std::string longest_midpoint =  // (2^25 - 1) * 2^-150, with all its 113 significant digits, times 10^38
    "2."
    "3509886315796517996966195282580121911415245495310779491917148247034203244199002114100949256680905818939208984375";
const std::string overflow_bound = "340282356779733661637539395458142568448";  // 2^128 - 2^103

std::vector<ReadingCase> reading_cases()
{
    return {
        // Separators, and where one number ends and the next begins.
        {"1 2 3 4 5", {1, 2, 3, 4, 5}, false},
        {"1 2 3 4 5 6", {1, 2, 3, 4, 5}, true},
        {"\t1\n2\v3\f4\r5 ", {1, 2, 3, 4, 5}, true},
        {"1-2", {1, -2, 0, 0, 0}, false},
        {"1.5.3", {1.5F, 0.3F, 0, 0, 0}, false},
        {"+1 .5 2. -.5 1e1", {1, 0.5F, 2, -0.5F, 10}, false},
        {"1E+1 1e-1 1e01", {10, 0.1F, 10, 0, 0}, false},
        {"", {0, 0, 0, 0, 0}, false},
        {"   \n ", {0, 0, 0, 0, 0}, false},
        // Failures store positive zero and close the input.
        {"1 2 x 4 5", {1, 2, 0, 0, 0}, false},
        {"1,5 2", {1, 0, 0, 0, 0}, false},
        {"0x10 1", {0, 0, 0, 0, 0}, false},
        {"5 inf 1", {5, 0, 0, 0, 0}, false},
        {"5 nan 1", {5, 0, 0, 0, 0}, false},
        {"5 1e 2", {5, 0, 0, 0, 0}, false},
        {"5 1e+ 2", {5, 0, 0, 0, 0}, false},
        {"5 1e-", {5, 0, 0, 0, 0}, false},
        {"5 - 2", {5, 0, 0, 0, 0}, false},
        {"5 + 2", {5, 0, 0, 0, 0}, false},
        {"5 . 2", {5, 0, 0, 0, 0}, false},
        {"5 -. 2", {5, 0, 0, 0, 0}, false},
        {"5 e5 2", {5, 0, 0, 0, 0}, false},
        {"5 \x85 2", {5, 0, 0, 0, 0}, false},
        {"5 \xA0 2", {5, 0, 0, 0, 0}, false},
        {std::string("5 \0 2", 5), {5, 0, 0, 0, 0}, false},
        // Signed zeros and underflow.
        {"-0 -0.0 -0e5 0", {-0.0F, -0.0F, -0.0F, 0, 0}, false},
        {"-0 -0 -0 -0 -", {-0.0F, -0.0F, -0.0F, -0.0F, 0}, false},
        {"1e-50 -1e-50 1", {0, -0.0F, 1, 0, 0}, false},
        {"1e-40 ", {1e-40F, 0, 0, 0, 0}, false},
        {std::string("1.4e-45 ") + half_smallest_subnormal + "e-46 -" + half_smallest_subnormal + "1e-46",
         {0x1p-149F, 0, -0x1p-149F, 0, 0},
         false},
        {below_smallest_normal + "e-38 " + below_smallest_normal.substr(0, 113) + "4e-38",
         {0x1p-126F, 0x1.fffffcp-127F, 0, 0, 0},
         false},
        {longest_midpoint + "e-38 " + longest_midpoint.substr(0, 113) + "4e-38 " + longest_midpoint + repeated(40, '0')
             + "1e-38",
         {0x1p-125F, 0x1.fffffep-126F, 0x1p-125F, 0, 0},
         false},
        // Exact ties go to the even neighbour, anything beyond them away from it.
        {one_and_half_ulp + " " + one_and_three_half_ulps + " " + one_and_half_ulp + "1 "
             + one_and_three_half_ulps.substr(0, 25) + "4",
         {1, 1 + 0x1p-22F, 1 + 0x1p-23F, 1 + 0x1p-23F, 0},
         false},
        {one_and_half_ulp + repeated(100000, '0') + " " + one_and_half_ulp + repeated(100000, '0') + "1",
         {1, 1 + 0x1p-23F, 0, 0, 0},
         false},
        // The overflow bound: above the largest value stays open, at the bound closes.
        {"3.4028235e38 -3.4028235e38 5", {largest, -largest, 5, 0, 0}, false},
        {"340282356779733661637539395458142568447 -340282356779733661637539395458142568447.9 1",
         {largest, -largest, 1, 0, 0},
         false},
        {overflow_bound + " 1", {largest, 0, 0, 0, 0}, false},
        {std::string("-") + overflow_bound + " 1", {-largest, 0, 0, 0, 0}, false},
        {"1e39 1", {largest, 0, 0, 0, 0}, false},
        {"-3.5e38 1", {-largest, 0, 0, 0, 0}, false},
        // Lengths that no fixed buffer holds.
        {std::string("0.") + repeated(1'000'000, '3') + " 1", {1.0F / 3, 1, 0, 0, 0}, false},
        {repeated(1'000'000, '9') + "e-999994 1", {1e6F, 1, 0, 0, 0}, false},
        {std::string("1") + repeated(5000, '0') + "e-5000 " + repeated(5000, '0') + "1.5 0." + repeated(5000, '0')
             + "15e5001",
         {1, 1.5F, 1.5F, 0, 0},
         false},
        {"1e000000000000000000000000000001 1e-999999999999999999999999999999 1", {10, 0, 1, 0, 0}, false},
        {"1e+999999999999999999999999999999 1", {largest, 0, 0, 0, 0}, false},
        {"0e999999999999999999999999999999 -0e999999999999999999999999999999 1", {0, -0.0F, 1, 0, 0}, false},
        {std::string("0.") + repeated(100'000, '0') + "1e100039 1", {1e38F, 1, 0, 0, 0}, false},
        // A nonzero digit beyond the kept ones, after a run of zeros, only marks a tail.
        {std::string("1.") + repeated(200, '0') + "8 1" + repeated(200, '0') + "8e-201 1" + repeated(40, '0') + "."
             + repeated(80, '0') + "7e-40 1",
         {1, 1, 1, 1, 0},
         false},
    };
}

TEST(ReadingInput, ReadsEachCaseFromMemory)
{
    for (const ReadingCase& row : reading_cases()) {
        ByteStream stream(bytes_of(row.input));
        EXPECT_EQ(read_from(stream), (ReadingsOutcome{row.expected, row.open_after})) << shown(row.input);
    }
}

TEST(ReadingInput, ReadsEachCaseAcrossBlockEdges)
{
    for (const std::size_t chunk : {1, 3, 7, 64}) {
        for (const ReadingCase& row : reading_cases()) {
            TrickleSource source(row.input, chunk);
            std::array<unsigned char, 16> buffer{};
            ByteStream stream(source, buffer);
            EXPECT_EQ(read_from(stream), (ReadingsOutcome{row.expected, row.open_after}))
                << shown(row.input) << " in chunks of " << chunk;
        }
    }
}

// Every kind of run that is measured a block at a time: `pattern` repeated to
// `length` bytes, between `before` and what `after` gives for that length.
struct RunShape {
    std::string before;
    std::string pattern;
    std::string (*after)(std::size_t length);
    Readings expected;

    std::string input(std::size_t length) const
    {
        std::string text = before;
        for (std::size_t i = 0; i < length; ++i) {
            text += pattern[i % pattern.size()];
        }
        return text + after(length);
    }
};

std::string the_rest(std::size_t)
{
    return " 2 3 4 5";
}

std::vector<RunShape> run_shapes()
{
    return {
        {"", " ", [](std::size_t) { return std::string("1 2 3 4 5"); }, {1, 2, 3, 4, 5}},
        {"", " \t\n\v\f\r", [](std::size_t) { return std::string("1 2 3 4 5"); }, {1, 2, 3, 4, 5}},
        // Dropped digits, zeros among them, after a tie broken upwards by a 1
        // past the kept digits.
        {one_and_half_ulp + repeated(88, '0') + "1", "0123456789", the_rest, {1 + 0x1p-23F, 2, 3, 4, 5}},
        // Dropped digits before the point: each one counts for the exponent.
        {"1" + repeated(112, '0') + "1",
         "9876543210",
         [](std::size_t length) { return "e-" + std::to_string(113 + length) + " 2 3 4 5"; },
         {1, 2, 3, 4, 5}},
        {"1e-1000000000000000000", "9", the_rest, {0, 2, 3, 4, 5}},
        {"", "0", [](std::size_t) { return std::string("1.5 2 3 4 5"); }, {1.5F, 2, 3, 4, 5}},
        {"0.",
         "0",
         [](std::size_t length) { return "15e" + std::to_string(length + 1) + " 2 3 4 5"; },
         {1.5F, 2, 3, 4, 5}},
        {"1.5e", "0", [](std::size_t) { return std::string("1 2 3 4 5"); }, {15, 2, 3, 4, 5}},
    };
}

TEST(ReadingInput, EndsEachRunWhereverItEndsInAScanningBlock)
{
    for (const RunShape& shape : run_shapes()) {
        for (std::size_t length = 0; length <= 2 * scan_block + 1; ++length) {
            const std::string input = shape.input(length);
            ByteStream stream(bytes_of(input));
            EXPECT_EQ(read_from(stream), (ReadingsOutcome{shape.expected, false})) << shown(input);
        }
    }
}

TEST(ReadingInput, EndsEachRunAroundTheEdgeOfAReadBlock)
{
    std::vector<unsigned char> buffer(input_block_bytes);
    for (const RunShape& shape : run_shapes()) {
        // The run ends a scanning block before the edge, just before it, on
        // it, just after it, and about a scanning block into the next read.
        constexpr auto block = static_cast<std::ptrdiff_t>(scan_block);
        for (const std::ptrdiff_t past_edge :
             std::initializer_list<std::ptrdiff_t>{-block, -2, -1, 0, 1, 2, block - 1, block, block + 1}) {
            const auto length = static_cast<std::size_t>(
                static_cast<std::ptrdiff_t>(input_block_bytes - shape.before.size()) + past_edge);
            const std::string input = shape.input(length);
            TrickleSource source(input, input_block_bytes);
            ByteStream stream(source, buffer);
            EXPECT_EQ(read_from(stream), (ReadingsOutcome{shape.expected, false}))
                << shown(input) << ", run ending " << past_edge << " bytes past the edge";
        }
    }
}

TEST(ReadingInput, LeavesTheRestUnreadAndStopsReadingOnceClosed)
{
    // The fifth number ends at the byte after it; nothing further is asked for.
    const std::string input = std::string("1 2 3 4 5 ") + repeated(1000, '6');
    TrickleSource source(input, 1);
    std::array<unsigned char, 1> buffer{};
    ByteStream stream(source, buffer);
    read_from(stream);
    EXPECT_EQ(source.reads(), 10U);

    // After the end, no more reads: a terminal would wait for each one.
    const std::string short_input = "7";
    TrickleSource ended(short_input, 1);
    ByteStream ended_stream(ended, buffer);
    EXPECT_EQ(read_from(ended_stream), (ReadingsOutcome{{7, 0, 0, 0, 0}, false}));
    EXPECT_EQ(ended.reads(), 2U);
}

}  // namespace
}  // namespace fivesum
