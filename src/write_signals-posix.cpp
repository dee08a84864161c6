/*
 * Ignores SIGPIPE and SIGXFSZ process-wide, so failing writes return errors instead.
 */
#include "descriptor_io-posix.h"

#include <csignal>

namespace fivesum::console {

void stop_write_signals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace fivesum::console
