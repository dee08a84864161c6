#pragma once

#include <functional>

// The signals around the standard streams' writes: write_signals-posix.cpp,
// and on WASI, which has none, write_signals-wasi.cpp, where it only runs
// what it is given.
namespace fivesum::console {

// Runs `write` so that a reader that has gone away, or a file-size limit,
// makes it fail rather than end the process before the pause: SIGPIPE and
// SIGXFSZ are ignored meanwhile, then put back as found, so that in the
// pause's wait they end the process as every other ending signal does.
void without_write_signals(const std::function<void()>& write);

}  // namespace fivesum::console
