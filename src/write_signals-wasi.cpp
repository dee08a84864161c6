#include "descriptor_io-posix.h"

namespace fivesum::console {

// WASI has no signals: a write to a reader that has gone, or past a file-size
// limit, fails by itself, and the runtime ignores the host's signal for it.
void stop_write_signals() {}

}  // namespace fivesum::console
