/*
 * Does exact arithmetic on an unsigned integer kept in place as 32-bit limbs, least significant
 * first, for conversions between decimal and binary. A value is built from a machine integer or
 * digit by digit, scaled by powers of 5 and by shifts, then used up by comparing and subtracting
 * or by repeated division. The top used limb must stay nonzero, and zero has no limbs at all:
 * bit_length and compare both rely on this.
 */
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace fivesum {

// An unsigned integer of fixed capacity, so that exact conversions never
// allocate; each conversion asserts at compile time that its largest value
// fits, from the bounds below.
class BigInt {
public:
    static constexpr std::size_t capacity_bits = 512;

    // Upper bounds on the bit lengths of 10^n and 5^n, as log2(10) < 3.32193
    // and log2(5) < 2.32193.
    static constexpr std::size_t bits_of_power_of_10(std::size_t n) { return n * 332'193 / 100'000 + 1; }
    // The quotient is rounded down before the 1 is added, so the result still bounds the length
    // from above: 5^149 gives 345 + 1 = 346 bits.
    static constexpr std::size_t bits_of_power_of_5(std::size_t n) { return n * 232'193 / 100'000 + 1; }

    BigInt() = default;
    explicit BigInt(std::uint64_t value)
    {
        while (value != 0) {
            append_limb(static_cast<std::uint32_t>(value));
            value >>= 32;
        }
    }

    bool is_zero() const { return size_ == 0; }

    std::size_t bit_length() const
    {
        if (size_ == 0) {
            return 0;
        }
        std::size_t bits = 32 * (size_ - 1);
        for (std::uint32_t top = limbs_[size_ - 1]; top != 0; top >>= 1) {
            ++bits;
        }
        return bits;
    }

    // Works up from the lowest limb, carrying the high half of each product. The factor must be
    // nonzero, or zero limbs would be left on top. On zero the loop does nothing, and a nonzero
    // addend becomes the first limb.
    void multiply_add(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::size_t i = 0; i < size_; ++i) {
            // At most (2^32 - 1)^2 + (2^32 - 1), which fits 64 bits and leaves a carry that fits
            // 32.
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            append_limb(static_cast<std::uint32_t>(carry));
        }
    }

    // An exponent of 30 takes two steps of 13 and a rest of 5^4 = 625. The rest never exceeds
    // 5^12, so it fits one limb.
    void multiply_by_power_of_5(unsigned exponent)
    {
        constexpr unsigned largest_step = 13;  // 5^13 is the largest power below 2^32
        constexpr std::uint32_t five_to_the_13th = 1220703125;
        for (; exponent >= largest_step; exponent -= largest_step) {
            multiply_add(five_to_the_13th, 0);
        }
        std::uint32_t rest = 1;
        for (; exponent > 0; --exponent) {
            rest *= 5;
        }
        multiply_add(rest, 0);
    }

    void shift_left(std::size_t bits)
    {
        if (size_ == 0 || bits == 0) {
            return;
        }
        const std::size_t limb_shift = bits / 32;
        const unsigned bit_shift = bits % 32;
        // With no odd bits, the carry's shift would be by 32, which is undefined for a 32-bit
        // value.
        if (bit_shift != 0) {
            std::uint32_t carry = 0;
            for (std::size_t i = 0; i < size_; ++i) {
                const std::uint32_t limb = limbs_[i];
                limbs_[i] = (limb << bit_shift) | carry;
                carry = limb >> (32 - bit_shift);
            }
            if (carry != 0) {
                append_limb(carry);
            }
        }
        if (limb_shift != 0) {
            assert(size_ + limb_shift <= limbs_.size());
            // From the top down, so that no limb is overwritten before it has been moved.
            for (std::size_t i = size_; i-- > 0;) {
                limbs_[i + limb_shift] = limbs_[i];
            }
            for (std::size_t i = 0; i < limb_shift; ++i) {
                limbs_[i] = 0;
            }
            size_ += limb_shift;
        }
    }

    // Requires other <= *this.
    void subtract(const BigInt& other)
    {
        std::uint32_t borrow = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            // Held in 64 bits because a full limb plus the borrow reaches 2^32.
            const std::uint64_t subtrahend = std::uint64_t{i < other.size_ ? other.limbs_[i] : 0U} + borrow;
            borrow = limbs_[i] < subtrahend ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(limbs_[i] - subtrahend);
        }
        trim();
    }

    // Returns the remainder.
    std::uint32_t divide(std::uint32_t divisor)
    {
        std::uint64_t remainder = 0;
        for (std::size_t i = size_; i-- > 0;) {
            // The remainder is below the divisor, so each quotient fits one limb.
            const std::uint64_t dividend = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(dividend / divisor);
            remainder = dividend % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    friend int compare(const BigInt& a, const BigInt& b)
    {
        // Limb counts decide the order only because neither top limb is zero.
        if (a.size_ != b.size_) {
            return a.size_ < b.size_ ? -1 : 1;
        }
        for (std::size_t i = a.size_; i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }

private:
    void append_limb(std::uint32_t limb)
    {
        assert(size_ < limbs_.size());
        limbs_[size_++] = limb;
    }

    void trim()
    {
        while (size_ > 0 && limbs_[size_ - 1] == 0) {
            --size_;
        }
    }

    std::array<std::uint32_t, capacity_bits / 32> limbs_{};
    std::size_t size_ = 0;
};

}  // namespace fivesum
