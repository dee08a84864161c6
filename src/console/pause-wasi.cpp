#include "console.h"

namespace fivesum::console {

// WASI has no command interpreter to run "pause" and no terminal settings: a
// runtime hands the module its terminal line by line, so no single key can
// end a wait, and a wait for a whole line would take what was typed ahead
// for whoever reads next. The run goes straight on to its end.
void pause() {}

}  // namespace fivesum::console
