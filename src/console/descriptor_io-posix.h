#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

// Reading and writing a POSIX descriptor that whoever started the program
// may have left non-blocking, shared by the standard streams, the pause and
// the tests that feed the program.
namespace fivesum::console {

// Writes all of `text`, retried after a signal and once a non-blocking
// descriptor is ready; false where the descriptor fails first.
bool write_all(int descriptor, std::string_view text);

// Reads what is there, up to the size of `buffer`, waiting as on a blocking
// descriptor and retried after a signal; 0 at the end or on an error.
std::size_t read_some(int descriptor, std::span<unsigned char> buffer);

// Runs `write` so that a reader that has gone away, or a file-size limit,
// makes it fail rather than end the process before the pause: SIGPIPE and
// SIGXFSZ are ignored meanwhile, then put back as found, so that in the
// pause's wait they end the process as every other ending signal does.
void without_write_signals(const std::function<void()>& write);

// Runs `action` with every signal that can be held back held back, let in
// once it has returned: none ends the process before the action has put
// back what it changed for its own length.
void with_signals_held(const std::function<void()>& action);

// Where the platform has no signals (WASI), both only run what they are given.

}  // namespace fivesum::console
