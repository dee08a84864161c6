#pragma once

#include <algorithm>
#include <cstdint>

namespace fivesum::check {

// Which bit patterns a run visits: all of a domain of 2^domain_bits
// patterns, or a sample spread evenly over it. The sample is made of short
// runs of consecutive patterns (neighbours share work, as in the full sweep)
// whose starts step through the domain with an odd stride, so that they reach
// every exponent and both signs, at ever different places within each
// binade, rather than only the smallest values.
class ValueSweep {
public:
    static ValueSweep all(int domain_bits) { return {std::uint64_t{1} << domain_bits, 1, 1}; }

    static ValueSweep sample(int domain_bits, std::uint64_t count)
    {
        const std::uint64_t domain = std::uint64_t{1} << domain_bits;
        if (count >= domain) {
            return all(domain_bits);
        }
        const std::uint64_t run = std::min<std::uint64_t>(count, 64);
        const std::uint64_t runs = count / run;
        std::uint64_t stride = domain / runs;  // at least `run`, and the last run ends within the domain
        if (stride % 2 == 0 && stride > run) {
            --stride;
        }
        return {runs * run, run, stride};
    }

    std::uint64_t count() const { return count_; }

    std::uint32_t bits(std::uint64_t index) const
    {
        return static_cast<std::uint32_t>(index / run_ * stride_ + index % run_);
    }

private:
    ValueSweep(std::uint64_t count, std::uint64_t run, std::uint64_t stride) : count_(count), run_(run), stride_(stride)
    {
    }

    std::uint64_t count_;
    std::uint64_t run_;
    std::uint64_t stride_;
};

}  // namespace fivesum::check
