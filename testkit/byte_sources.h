#pragma once

// Byte sources for driving the program's reader outside the program: in
// the tests, the fuzz target and the conversion check.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "byte_stream.h"

namespace fivesum::testkit {

inline std::span<const unsigned char> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Hands out its bytes at most `chunk` at a time, as a pipe might, so that
// numbers straddle the reader's block edges.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(std::span<const unsigned char> bytes, std::size_t chunk) : rest_(bytes), chunk_(chunk) {}
    TrickleSource(std::string_view bytes, std::size_t chunk) : TrickleSource(bytes_of(bytes), chunk) {}

    std::size_t read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min({chunk_, buffer.size(), rest_.size()});
        std::copy_n(rest_.begin(), count, buffer.begin());
        rest_ = rest_.subspan(count);
        delivered_ += count;
        ++reads_;
        return count;
    }

    std::size_t reads() const { return reads_; }
    std::size_t delivered() const { return delivered_; }

private:
    std::span<const unsigned char> rest_;
    std::size_t chunk_;
    std::size_t reads_ = 0;
    std::size_t delivered_ = 0;
};

}  // namespace fivesum::testkit
