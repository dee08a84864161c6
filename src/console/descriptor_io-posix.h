#pragma once

#include <cstddef>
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

}  // namespace fivesum::console
