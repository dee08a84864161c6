#include "write_signals.h"

namespace fivesum::console {

// WASI and Windows have no such signals: a write to a reader that has gone,
// or past a file-size limit or a full disk, fails by itself, and the WASI
// runtime ignores the host's signal for it.
WriteSignalsIgnored::WriteSignalsIgnored() = default;
WriteSignalsIgnored::~WriteSignalsIgnored() = default;

}  // namespace fivesum::console
