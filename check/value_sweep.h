#pragma once

#include <algorithm>
#include <cstdint>

namespace fivesum::check {

// Which places of a domain (0 to size - 1) a run visits: all of them, or a
// sample of exactly the count asked for, spread evenly over it. The sample
// is made of short runs of consecutive places (neighbours share work, as in
// the full sweep) whose starts step through the domain with an odd stride,
// so that they reach every exponent and both signs, at ever different places
// within each binade, rather than only the smallest values; the first run
// starts the domain and the last ends it, where the extremes are.
class ValueSweep {
public:
    static ValueSweep all(std::uint64_t size) { return {size, 1, 1, size}; }

    static ValueSweep sample(std::uint64_t size, std::uint64_t count)
    {
        if (count >= size) {
            return all(size);
        }
        std::uint64_t run = std::min<std::uint64_t>(count, 64);
        if ((count + run - 1) / run * run > size) {
            run = 1;  // so many that runs would overlap
        }
        const std::uint64_t runs = (count + run - 1) / run;  // the last may be shorter
        std::uint64_t stride = runs == 1 ? run : (size - run) / (runs - 1);
        if (stride % 2 == 0 && stride > run) {
            --stride;
        }
        return {count, run, stride, size};
    }

    std::uint64_t count() const { return count_; }

    std::uint64_t position(std::uint64_t index) const
    {
        const std::uint64_t last_run = (count_ - 1) / run_;
        if (index / run_ == last_run) {
            return size_ - (count_ - index);
        }
        return index / run_ * stride_ + index % run_;
    }

private:
    ValueSweep(std::uint64_t count, std::uint64_t run, std::uint64_t stride, std::uint64_t size)
        : count_(count), run_(run), stride_(stride), size_(size)
    {
    }

    std::uint64_t count_;
    std::uint64_t run_;
    std::uint64_t stride_;
    std::uint64_t size_;
};

}  // namespace fivesum::check
