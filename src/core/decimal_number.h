#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace fivesum {

// The significant digits of a decimal number, gathered one digit or one run
// of digits at a time, in constant space however long the number is.
//
// Every midpoint between two adjacent single-precision values (the points
// where rounding changes) has at most 113 significant digits. So once 113
// digits are kept, later digits can only say whether the number lies above
// the kept prefix, and one flag remembers that.
class DecimalNumber {
public:
    static constexpr std::size_t kept_digits = 113;

    // `in_integer_part` is false for digits after the decimal point. Zeros
    // come in runs, through add_zeros, and digits past the kept ones through
    // add_dropped_digits, so a digit here is nonzero and the number not yet
    // truncated.
    void add_nonzero_digit(unsigned digit, bool in_integer_part)
    {
        assert(digit != 0 && !truncated_);
        if (in_integer_part) {
            ++integer_digits_;
        }
        if (pending_zeros_ >= static_cast<std::int64_t>(kept_digits - count_)) {
            // This digit lies beyond the kept ones: the zeros before it fill
            // them up, so that the mark of a dropped tail follows the last one.
            for (; count_ < kept_digits; --pending_zeros_) {
                digits_[count_++] = 0;
            }
            truncated_ = true;
            return;
        }
        for (; pending_zeros_ > 0; --pending_zeros_) {
            digits_[count_++] = 0;
        }
        digits_[count_++] = static_cast<unsigned char>(digit);
    }

    void add_zeros(std::int64_t zeros, bool in_integer_part)
    {
        if (count_ == 0) {
            if (!in_integer_part) {
                leading_fraction_zeros_ += zeros;
            }
            return;
        }
        if (in_integer_part) {
            integer_digits_ += zeros;
        }
        pending_zeros_ += zeros;
    }

    // Only once truncated(): these digits can no longer change the value.
    void add_dropped_digits(std::int64_t digits, bool in_integer_part)
    {
        if (in_integer_part) {
            integer_digits_ += digits;
        }
    }

    bool is_zero() const { return count_ == 0; }
    bool truncated() const { return truncated_; }
    std::size_t digit_count() const { return count_; }
    unsigned digit(std::size_t index) const { return digits_[index]; }

    // The power of ten of the first significant digit.
    std::int64_t leading_exponent() const
    {
        return integer_digits_ > 0 ? integer_digits_ - 1 : -(leading_fraction_zeros_ + 1);
    }

private:
    std::array<unsigned char, kept_digits> digits_{};
    std::size_t count_ = 0;
    std::int64_t pending_zeros_ = 0;           // zeros after the last kept digit
    std::int64_t integer_digits_ = 0;          // from the first significant digit on
    std::int64_t leading_fraction_zeros_ = 0;  // before the first significant digit
    bool truncated_ = false;                   // a nonzero digit was dropped
};

}  // namespace fivesum
