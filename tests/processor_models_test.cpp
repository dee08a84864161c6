// The program on emulated x86-64 processors, with and without what its AVX2
// scanners need. qemu-user tells which of the program's code it translated
// and how often it ran each piece: the scanners must be the fastest the
// processor can run, asked for only when a long run makes that worth it,
// and must measure a long run a block at a time.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "long_readings.h"
#include "process_runner.h"

namespace fivesum::test_support {
namespace {

const std::string program = FIVESUM_PROGRAM;
const std::string qemu = FIVESUM_QEMU_X86_64;

struct Model {
    const char* cpu;  // as qemu-x86_64 -cpu takes it
    bool avx2;        // whether the AVX2 scanners may run there
};

const Model models[] = {
    {"Nehalem", false},      // neither AVX nor XSAVE
    {"SandyBridge", false},  // AVX, but not AVX2
    {"max,-xsave", false},   // AVX2, but no XSAVE: the system saves no AVX registers
    {"max", true},
};

struct Row {
    const char* name;
    std::string input;
    std::string equivalent;  // read as the same five numbers
    bool asks;               // whether a span is long enough to ask which scanners to use
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = [] {
        std::vector<Row> rows;
        for (const LongReading& reading : long_readings()) {
            rows.push_back({reading.name, reading.input, reading.equivalent, true});
        }
        rows.push_back({"one block of white space", repeated("\n\t", 512), "", true});
        rows.push_back({"a byte less", repeated("\n\t", 511), "", false});
        rows.push_back({"five short numbers", "1 2 3 4 5", "1 2 3 4 5", false});
        return rows;
    }();
    return table;
}

// What qemu's log (-d in_asm,exec,nochain) shows of the program's own code,
// the functions whose symbols are in namespace fivesum.
struct OwnCode {
    bool asked = false;      // ran CPUID: asked the processor what it has
    bool used_avx2 = false;  // ran instructions on 256-bit registers
    std::size_t blocks = 0;  // translated blocks run, each a straight stretch of code
};

bool own(std::string_view symbol)
{
    return symbol.starts_with("_ZN7fivesum");
}

OwnCode own_code_in(const std::filesystem::path& log)
{
    OwnCode code;
    std::ifstream lines(log);
    bool in_own_block = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string_view text = line;
        if (text.starts_with("IN: ")) {
            in_own_block = own(text.substr(4));
        } else if (text.starts_with("Trace ")) {
            code.blocks += own(text.substr(text.rfind(' ') + 1)) ? 1 : 0;
        } else if (in_own_block) {
            code.asked = code.asked || text.find("cpuid") != std::string_view::npos;
            code.used_avx2 = code.used_avx2 || text.find("ymm") != std::string_view::npos;
        }
    }
    return code;
}

class ProcessorModels : public testing::Test {
protected:
    void SetUp() override
    {
        if (!installed(qemu)) {
            GTEST_SKIP() << "qemu-x86_64 is not installed";
        }
        directory_ = std::filesystem::temp_directory_path() / ("fivesum-models-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
    }

    void TearDown() override
    {
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_);
        }
    }

    std::filesystem::path directory_;
};

TEST_F(ProcessorModels, EachRunsTheFastestScannersItHasAndABlockAtATime)
{
    const std::filesystem::path log = directory_ / "qemu.log";
    for (const Row& row : rows()) {
        const Ended expected = run({.command = {program}, .launcher = {}, .input_bytes = row.equivalent});
        for (const Model& model : models) {
            const std::string what = std::string(row.name) + " on " + model.cpu;
            std::filesystem::remove(log);
            const Ended ended = run({.command = {program},
                                     .launcher = {qemu, "-cpu", model.cpu, "-d", "in_asm,exec,nochain", "-D", log},
                                     .input_bytes = row.input});
            // qemu warns on standard error of features it leaves out.
            EXPECT_TRUE(ended.exited_with_zero()) << what << ": wait status " << ended.wait_status;
            EXPECT_EQ(ended.output, expected.output) << what;
            const OwnCode code = own_code_in(log);
            EXPECT_EQ(code.asked, row.asks) << what << ": CPUID";
            EXPECT_EQ(code.used_avx2, row.asks && model.avx2) << what << ": AVX2";
            // Beyond the couple of thousand blocks that five short numbers
            // take, going byte by byte takes a block or more a byte; a block
            // at a time, a few every 512 bytes.
            EXPECT_LT(code.blocks, 4096 + row.input.size() / 16) << what << ": blocks of the program's code run";
        }
    }
}

}  // namespace
}  // namespace fivesum::test_support
