#include "write_signals.h"

namespace fivesum::console {

// WASI has no signals: a write to a reader that has gone, or past a file-size
// limit, fails by itself, and the runtime ignores the host's signal for it.
void without_write_signals(const std::function<void()>& write)
{
    write();
}

}  // namespace fivesum::console
