#pragma once

// The signals around standard output's write: write_signals-posix.cpp, and
// write_signals-none.cpp where a failed write raises none (WASI, Windows).
namespace fivesum::console {

// While it lives, a reader that has gone away, or a file-size limit, makes a
// write fail rather than end the process before the pause: SIGPIPE and
// SIGXFSZ are ignored, then put back as found, so that in the pause's wait
// they end the process as every other ending signal does. One at a time.
class WriteSignalsIgnored final {
public:
    WriteSignalsIgnored();
    ~WriteSignalsIgnored();
    WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
    WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;
};

}  // namespace fivesum::console
