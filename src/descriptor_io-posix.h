#pragma once

#include <string_view>

// Reads and writes on a POSIX descriptor that whoever started the program may
// have left non-blocking, shared by the standard streams and the pause.
namespace fivesum::console {

// Whether a read or write that failed with `errno` is to be tried again:
// after a signal, or once a non-blocking descriptor is ready, as a blocking
// one would have waited. `ready_for` is POLLIN or POLLOUT.
bool worth_retrying(int descriptor, short ready_for);

// Writes all of `text`, unless the descriptor fails.
void write_all(int descriptor, std::string_view text);

}  // namespace fivesum::console
