// WASI has no terminal settings: this must not compile for it.
#include <termios.h>
