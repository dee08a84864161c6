#pragma once

#include <span>
#include <string_view>

#include "byte_stream.h"

// Everything that differs between Windows and POSIX systems lives behind
// these few functions.
namespace fivesum::console {

// Standard input in the platform's text mode, as it arrives: a read returns
// what is there rather than waiting for a full block. A read error counts as
// the end of the input.
class StandardInput final : public ByteSource {
public:
    std::size_t read(std::span<unsigned char> buffer) override;
};

// Writes `text` to standard output and flushes it. If the output fails the
// rest is dropped silently: no message, no signal.
void write_standard_output(std::string_view text);

// Has the command interpreter run "pause" and waits for it.
void pause();

}  // namespace fivesum::console
