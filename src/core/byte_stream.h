#pragma once

#include <cstddef>
#include <span>

namespace fivesum {

// The program reads standard input this much at a time, as much as cat does,
// so that a giant reading takes no more reads than cat takes to copy it.
inline constexpr std::size_t input_block_bytes = 128 * 1024;

// Where a ByteStream gets more bytes: fills part of the buffer and returns how
// many bytes it wrote, 0 at the end of the input.
class ByteSource {
public:
    virtual std::size_t read(std::span<unsigned char> buffer) = 0;

protected:
    ~ByteSource() = default;
};

// Bytes read ahead from a source, one block at a time, so that a number of
// any length is read in constant memory.
class ByteStream {
public:
    ByteStream(ByteSource& source, std::span<unsigned char> buffer) : source_(&source), buffer_(buffer) {}

    // All the input is already in memory.
    explicit ByteStream(std::span<const unsigned char> bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size())
    {
    }

    // The bytes read but not yet consumed; empty only at the end of the input.
    std::span<const unsigned char> available()
    {
        if (next_ == end_ && source_ != nullptr) {
            const std::size_t count = source_->read(buffer_);
            if (count == 0) {
                source_ = nullptr;  // the end is final, even on a terminal
            }
            next_ = buffer_.data();
            end_ = next_ + count;
        }
        return {next_, end_};
    }

    void consume(std::size_t count) { next_ += count; }

    // The bytes taken from the source but not consumed.
    std::size_t read_ahead() const { return static_cast<std::size_t>(end_ - next_); }

private:
    ByteSource* source_ = nullptr;
    std::span<unsigned char> buffer_;
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
};

}  // namespace fivesum
