#pragma once

#include <cstddef>
#include <span>

#include "byte_sources.h"
#include "byte_stream.h"
#include "reading_input.h"
#include "readings_outcome.h"

namespace fivesum::testkit {

// The program's reader over `stream`: all but the bytes used, which the
// caller counts from what the stream had (0 here).
inline ReadingsOutcome read_from(ByteStream& stream)
{
    ReadingInput input(stream);
    ReadingsOutcome outcome;
    outcome.readings = read_readings(input);
    outcome.open_after = input.is_open();
    return outcome;
}

// The program's reader over `bytes` in memory.
inline ReadingsOutcome read_with_program(std::span<const unsigned char> bytes)
{
    ByteStream stream(bytes);
    ReadingsOutcome outcome = read_from(stream);
    outcome.consumed = bytes.size() - stream.read_ahead();
    return outcome;
}

// The same, the bytes handed out `chunk` at a time into `buffer`.
inline ReadingsOutcome read_with_program(std::span<const unsigned char> bytes, std::size_t chunk,
                                         std::span<unsigned char> buffer)
{
    TrickleSource source(bytes, chunk);
    ByteStream stream(source, buffer);
    ReadingsOutcome outcome = read_from(stream);
    outcome.consumed = source.delivered() - stream.read_ahead();
    return outcome;
}

}  // namespace fivesum::testkit
