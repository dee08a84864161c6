/*
 * Gathers characters in an array inside the object, so that a text can be returned by value.
 */
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>

namespace fivesum {

// A short text of known greatest length, built without allocating.
template <std::size_t Capacity>
class FixedText {
public:
    // Points into this object, so it must not be used after the object is gone.
    std::string_view view() const { return {chars_.data(), length_}; }

    void append(char c)
    {
        assert(length_ < Capacity && "the text is longer than its capacity");
        chars_[length_++] = c;
    }

    void append(std::string_view text)
    {
        for (const char c : text) {
            append(c);
        }
    }

private:
    std::array<char, Capacity> chars_{};
    std::size_t length_ = 0;
};

}  // namespace fivesum
