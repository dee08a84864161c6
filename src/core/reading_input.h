#pragma once

#include <cstddef>

#include "byte_stream.h"
#include "readings.h"

namespace fivesum {

// The readings' side of standard input: numbers taken one at a time from a
// byte stream, by fixed rules whatever the locale. The input closes for good
// when a reading fails, overflows, or meets the end of the bytes.
class ReadingInput {
public:
    explicit ReadingInput(ByteStream& stream) : stream_(stream) {}

    // Takes one number and stores it in `reading`. Stores nothing when the
    // input is closed or ends before a number begins; a failed reading
    // stores positive zero.
    void read_into(float& reading);

    bool is_open() const { return open_; }

private:
    ByteStream& stream_;
    bool open_ = true;
};

// The five readings the program summarises, taken in order from `input`.
Readings read_readings(ReadingInput& input);

}  // namespace fivesum
