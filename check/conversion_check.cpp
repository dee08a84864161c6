// Compares the program's own number reader and writer with the C library's
// conversions, which are exact on this machine, over every single-precision
// value or a sample spread across them.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "byte_stream.h"
#include "c_library_numbers.h"
#include "decimal_spellings.h"
#include "number_writer.h"
#include "progress_bar.h"
#include "reading_input.h"
#include "readings.h"
#include "single_precision.h"
#include "value_sweep.h"

namespace fivesum::check {
namespace {

std::string describe_float(std::uint32_t bits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a (bits 0x%08x)", static_cast<double>(std::bit_cast<float>(bits)), bits);
    return text;
}

struct Mismatch {
    std::uint64_t index;  // the value's place in the sweep, to keep the first ones
    std::string input;
    std::string expected;
    std::string got;
};

// The first mismatches in sweep order, whichever thread finds them.
class MismatchLog {
public:
    static constexpr std::size_t kept = 10;

    void record(Mismatch mismatch)
    {
        const std::lock_guard lock(mutex_);
        if (first_.size() == kept && first_.back().index <= mismatch.index) {
            return;
        }
        const auto place = std::upper_bound(first_.begin(), first_.end(), mismatch.index,
                                            [](std::uint64_t index, const Mismatch& m) { return index < m.index; });
        first_.insert(place, std::move(mismatch));
        if (first_.size() > kept) {
            first_.pop_back();
        }
    }

    const std::vector<Mismatch>& first() const { return first_; }

private:
    std::mutex mutex_;
    std::vector<Mismatch> first_;
};

struct Tally {
    std::uint64_t checked = 0;
    std::uint64_t mismatched = 0;
};

// --- The writer: every value that is not a NaN, both exponent widths. ---

// A place in a sweep of magnitudes, each with both signs, next to each other.
std::uint32_t signed_bits(std::uint64_t position)
{
    return static_cast<std::uint32_t>(position / 2) | (position % 2 == 1 ? 0x8000'0000U : 0U);
}

// Every magnitude up to the infinity's, and the infinity's; the reader's stop below it.
constexpr std::uint64_t written_magnitudes = 0x7F80'0001;
constexpr std::uint64_t read_magnitudes = 0x7F80'0000;

Tally check_writer(std::uint64_t position, std::uint64_t index, MismatchLog& log)
{
    const std::uint32_t bits = signed_bits(position);
    const float value = std::bit_cast<float>(bits);
    testkit::PrintedNumber printed(value);
    bool mismatched = false;
    for (const int exponent_digits : {2, 3}) {
        const NumberText written = write_number(value, exponent_digits);
        const std::string_view expected = printed.with_exponent_digits(exponent_digits);
        if (written.view() != expected) {
            mismatched = true;
            log.record({index,
                        describe_float(bits) + " with at least " + std::to_string(exponent_digits) + " exponent digits",
                        std::string(expected), std::string(written.view())});
        }
    }
    return {1, mismatched ? 1U : 0U};
}

// --- The reader: every finite value. ---

struct Reading {
    std::uint32_t bits;
    bool open;  // whether the input could still give another reading

    friend bool operator==(const Reading&, const Reading&) = default;
};

std::string describe(const Reading& reading)
{
    return describe_float(reading.bits) + (reading.open ? ", input open" : ", input closed");
}

// `text` is a spelling, a space and a 1: the 1 is read next only where the
// spelling left the input open.
Reading read_with_program(const char* text, std::size_t length)
{
    ByteStream stream(std::span(reinterpret_cast<const unsigned char*>(text), length));
    ReadingInput input(stream);
    const Readings readings = read_readings(input);
    return {std::bit_cast<std::uint32_t>(readings[0]), readings[1] == 1};
}

// What the program must make of `text`: strtof's value, except that where
// strtof overflows to infinity the program keeps the largest finite value
// and closes the input.
Reading expected_reading(const char* text, std::size_t length, bool& whole)
{
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    whole = end == text + length;
    if (std::isinf(value)) {
        return {std::bit_cast<std::uint32_t>(std::copysign(std::numeric_limits<float>::max(), value)), false};
    }
    return {std::bit_cast<std::uint32_t>(value), true};
}

// One text buffer per thread, reused for every spelling: a byte in front for
// the minus sign, and the spelling followed by " 1", so that the reading ends
// on a separator and the 1 shows whether it left the input open.
class ReaderCheck {
public:
    explicit ReaderCheck(MismatchLog& log) : log_(log) {}

    // One finite value: a magnitude and a sign, the two signs of a
    // magnitude next to each other in the sweep, so that they share its
    // spellings.
    Tally check(std::uint64_t position, std::uint64_t index)
    {
        const auto magnitude_bits = static_cast<std::uint32_t>(position / 2);
        const bool negative = position % 2 == 1;
        index_ = index;
        mismatched_ = false;
        if (magnitude_bits != spelled_bits_) {
            spelled_bits_ = magnitude_bits;
            shortest_length_ = write_shortest(shortest_.data(), shortest_.size(), std::bit_cast<float>(magnitude_bits));
            midpoint_length_ = midpoint_above(magnitude_bits);
        }

        // The shortest spelling, then the same followed by zeros, and by zeros and a 1.
        std::memcpy(spelling(), shortest_.data(), shortest_length_ + 1);
        compare(shortest_length_, negative);
        compare(write_padded(spelling(), shortest_.data(), shortest_length_, padding_zeros, false), negative);
        compare(write_padded(spelling(), shortest_.data(), shortest_length_, padding_zeros, true), negative);

        // The midpoint to the next magnitude up, exactly and just either
        // side; the one below is the previous magnitude's.
        std::memcpy(spelling(), midpoint_.data(), midpoint_length_ + 1);
        compare(midpoint_length_, negative);
        compare(write_nudged(spelling(), midpoint_.data(), midpoint_length_, true), negative);
        compare(write_nudged(spelling(), midpoint_.data(), midpoint_length_, false), negative);

        return {1, mismatched_ ? 1U : 0U};
    }

private:
    static constexpr std::size_t capacity = 1024;
    static constexpr std::size_t padding_zeros = 300;

    char* spelling() { return buffer_.data() + 1; }

    // The midpoint above the magnitude, into midpoint_: from the previous
    // one while the sweep walks a binade one magnitude at a time, and now and
    // then compared with printf's own digits.
    std::size_t midpoint_above(std::uint32_t magnitude_bits)
    {
        const float magnitude = std::bit_cast<float>(magnitude_bits);
        using single_precision::biased_exponent;
        if (previous_bits_ && magnitude_bits == *previous_bits_ + 1
            && biased_exponent(magnitude_bits) == biased_exponent(*previous_bits_)) {
            midpoints_.advance();
        } else {
            midpoints_.start(magnitude);
        }
        previous_bits_ = magnitude_bits;
        const std::size_t length = midpoints_.write(midpoint_.data());
        if ((magnitude_bits & 255) == 255) {
            std::array<char, 256> printed{};
            write_midpoint_above(printed.data(), printed.size(), magnitude);
            if (std::string_view(printed.data()) != std::string_view(midpoint_.data(), length)) {
                mismatched_ = true;
                log_.record({index_, "the midpoint above " + describe_float(magnitude_bits) + " (the check's own sums)",
                             printed.data(), midpoint_.data()});
            }
        }
        return length;
    }

    // Reads the spelling now in the buffer with the sign, and compares with
    // strtof on the same bytes.
    void compare(std::size_t length, bool negative)
    {
        char* const text = spelling();
        text[length] = ' ';
        text[length + 1] = '1';
        text[length + 2] = '\0';
        buffer_[0] = '-';
        const char* const input = negative ? buffer_.data() : text;
        const std::size_t input_length = length + (negative ? 1 : 0);
        bool whole = false;
        const Reading expected = expected_reading(input, input_length, whole);
        const Reading got = read_with_program(input, input_length + 2);
        if (!whole || got != expected) {
            mismatched_ = true;
            std::string quoted(1, '"');
            quoted.append(input, input_length).append(" 1\"");
            log_.record({index_, std::move(quoted),
                         whole ? describe(expected) : "(strtof did not take the whole spelling)", describe(got)});
        }
    }

    MismatchLog& log_;
    std::uint64_t index_ = 0;
    bool mismatched_ = false;
    std::array<char, capacity + 4> buffer_{};
    std::uint32_t spelled_bits_ = 0xFFFF'FFFF;  // the magnitude whose spellings are kept: none yet
    std::array<char, 64> shortest_{};
    std::size_t shortest_length_ = 0;
    std::array<char, 256> midpoint_{};
    std::size_t midpoint_length_ = 0;
    MidpointDigits midpoints_;
    std::optional<std::uint32_t> previous_bits_;
};

// --- Running a sweep on several threads. ---

struct Options {
    bool writer = false;
    bool reader = false;
    bool all = false;
    std::uint64_t sample = 0;
    unsigned threads = 0;
};

// Digits only, for a count above zero that fits: strtoull alone would take
// "-5" as 2^64 - 5.
bool parse_count(const char* text, std::uint64_t& count)
{
    if (*text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    count = std::strtoull(text, &end, 10);
    return *end == '\0' && errno == 0 && count > 0;
}

enum class Parsed { run, help, wrong };

Parsed parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::uint64_t count = 0;
        if (argument == "--help") {
            return Parsed::help;
        }
        if (argument == "--writer") {
            options.writer = true;
        } else if (argument == "--reader") {
            options.reader = true;
        } else if (argument == "--all") {
            options.all = true;
        } else if (argument == "--sample" && i + 1 < argc && parse_count(argv[i + 1], count)) {
            options.sample = count;
            ++i;
        } else if (argument == "--threads" && i + 1 < argc && parse_count(argv[i + 1], count)) {
            options.threads = static_cast<unsigned>(std::min<std::uint64_t>(count, 1024));
            ++i;
        } else {
            return Parsed::wrong;
        }
    }
    return options.writer != options.reader && options.all != (options.sample != 0) ? Parsed::run : Parsed::wrong;
}

// The processors this process may run on, which taskset or a container may
// make fewer than the machine has.
unsigned usable_processors()
{
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&usable)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

template <class CheckChunk>
Tally run(const ValueSweep& sweep, unsigned threads, CheckChunk check_chunk)
{
    constexpr std::uint64_t chunk = 4096;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> mismatched{0};
    std::mutex finishing;
    std::condition_variable finished;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            auto check_one = check_chunk();
            for (;;) {
                const std::uint64_t begin = next.fetch_add(chunk);
                if (begin >= sweep.count()) {
                    return;
                }
                const std::uint64_t end = std::min(begin + chunk, sweep.count());
                Tally tally;
                for (std::uint64_t index = begin; index < end; ++index) {
                    const Tally one = check_one(sweep.position(index), index);
                    tally.checked += one.checked;
                    tally.mismatched += one.mismatched;
                }
                checked += tally.checked;
                mismatched += tally.mismatched;
                if ((done += end - begin) == sweep.count()) {
                    const std::lock_guard lock(finishing);
                    finished.notify_one();
                }
            }
        });
    }

    // Redrawn ten times a second, and left as soon as the last chunk is done.
    const ProgressBar progress(sweep.count(), isatty(STDERR_FILENO) != 0);
    std::unique_lock lock(finishing);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done.load() == sweep.count(); })) {
        progress.show(done.load());
    }
    lock.unlock();
    for (std::thread& worker : workers) {
        worker.join();
    }
    progress.finish(done.load());
    std::fprintf(stderr, "%.1f s with %u threads\n", progress.elapsed_seconds(), threads);
    return {checked.load(), mismatched.load()};
}

}  // namespace
}  // namespace fivesum::check

int main(int argc, char** argv)
{
    using namespace fivesum::check;
    Options options;
    const Parsed parsed = parse(argc, argv, options);
    if (parsed != Parsed::run) {
        std::fprintf(parsed == Parsed::help ? stdout : stderr,
                     "usage: conversion-check --writer|--reader --all|--sample N [--threads N]\n"
                     "       conversion-check --help\n"
                     "  --writer      writes every value but the NaNs (4278190082)\n"
                     "  --reader      reads every finite value (4278190080) in six spellings\n"
                     "  --all         checks all of them\n"
                     "  --sample N    checks N of them (all, if N is more), in short runs spread over\n"
                     "                every exponent and both signs\n"
                     "  --threads N   threads to check on; by default one for each processor the process may use\n");
        return parsed == Parsed::help ? 0 : 2;
    }
    const unsigned threads = options.threads != 0 ? options.threads : usable_processors();

    MismatchLog log;
    Tally tally;
    if (options.writer) {
        const ValueSweep sweep = options.all ? ValueSweep::all(2 * written_magnitudes)
                                             : ValueSweep::sample(2 * written_magnitudes, options.sample);
        tally = run(sweep, threads, [&] {
            return [&](std::uint64_t position, std::uint64_t index) { return check_writer(position, index, log); };
        });
    } else {
        const ValueSweep sweep = options.all ? ValueSweep::all(2 * read_magnitudes)
                                             : ValueSweep::sample(2 * read_magnitudes, options.sample);
        tally = run(sweep, threads, [&] {
            return [checker = std::make_shared<ReaderCheck>(log)](std::uint64_t position, std::uint64_t index) {
                return checker->check(position, index);
            };
        });
    }

    for (const Mismatch& mismatch : log.first()) {
        std::printf("mismatch: input %s\n  expected %s\n  got      %s\n", mismatch.input.c_str(),
                    mismatch.expected.c_str(), mismatch.got.c_str());
    }
    std::printf("%llu values checked, %llu mismatched\n", static_cast<unsigned long long>(tally.checked),
                static_cast<unsigned long long>(tally.mismatched));
    return tally.mismatched == 0 ? 0 : 1;
}
