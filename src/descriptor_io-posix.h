#pragma once

#include <string_view>

// Writing on a POSIX descriptor that whoever started the program may have
// left non-blocking, shared by the standard streams and the pause.
namespace fivesum::console {

// Writes all of `text`, retried after a signal and once a non-blocking
// descriptor is ready, unless the descriptor fails.
void write_all(int descriptor, std::string_view text);

// A reader that has gone away, or a file-size limit, must not end the
// process before the pause: after this the write fails instead. Where the
// platform has no signals (WASI) there is nothing to do.
void stop_write_signals();

}  // namespace fivesum::console
