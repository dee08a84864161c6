#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "byte_stream.h"

// Everything that differs between Windows, POSIX systems and WASI lives
// behind these few functions, one file per platform and job, which the build
// chooses: the standard streams (standard_streams-win32.cpp,
// standard_streams-posix.cpp), standard output written by the rule for the
// file they may share (shared_file.cpp) with the write signals held off
// (write_signals-posix.cpp, write_signals-none.cpp); the pause
// (pause-win32.cpp, pause-wasi.cpp, and pause-posix.cpp, which keeps the
// terminal's mode in terminal_mode-posix.cpp and its signals in
// signal_guard-posix.cpp).
namespace fivesum::console {

// Standard input as it arrives: a read returns what is there rather than
// waiting for a full block, and waits, as on a blocking one, on a descriptor
// left non-blocking. A read error counts as the end of the input. The bytes
// are read untranslated, on Windows too, so that counts of them are file
// offsets: CR is white space anyway, and a 0x1A byte makes the next reading
// fail, which stores what the end of the input would.
class StandardInput final : public ByteSource {
public:
    StandardInput();

    std::size_t read(std::span<unsigned char> buffer) override;

    // Where standard input can seek, moves it back over the last `count`
    // bytes read, so that whoever reads it next starts right there.
    void leave_unread(std::size_t count);
};

// Writes `text` to standard output and flushes it, waiting on a descriptor
// left non-blocking. If the output fails, or a file-size limit stops it, the
// rest is dropped silently: no message, no signal. Where standard output is
// standard input's own file, the text goes at the end of the file, after a
// line end if the file lacks one there, and standard input stays where it
// was, unless only white space was left from there: then it moves past the
// text. Where that cannot be done, or it cannot be told whether the output is
// the input's file, nothing is written.
void write_standard_output(std::string_view text);

// Has the command interpreter run "pause" and waits for it. Whoever reads
// standard input next still starts where the line left it.
void pause();

}  // namespace fivesum::console
