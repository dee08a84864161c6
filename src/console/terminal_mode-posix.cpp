#include "terminal_mode-posix.h"

#include <cerrno>
#include <csignal>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace fivesum::console::terminal_mode {
namespace {

// What a handler that ends the process needs to put the terminal back.
termios settings_found;
// Set before the terminal may leave the settings found, cleared once the
// pause no longer holds it.
volatile std::sig_atomic_t holding = 0;
// Whether the pause let the terminal go without putting the settings found
// back: some may still be one-key mode's.
bool left_in_one_key_mode = false;

termios one_key()
{
    termios settings = settings_found;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl-S and Ctrl-Q are keys too
    // pselect sees the terminal readable at the first byte typed, as a read
    // would return it then, whatever the time limit.
    settings.c_cc[VMIN] = 1;
    return settings;
}

// A terminal that went away (EIO) is not waited for.
void set(const termios& settings)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

bool read_settings(termios& settings)
{
    while (tcgetattr(STDIN_FILENO, &settings) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The settings now, where they are no longer those of one-key mode.
std::optional<termios> changed_settings()
{
    termios now{};
    if (!read_settings(now)) {
        return std::nullopt;
    }
    const termios wanted = one_key();
    if (now.c_iflag != wanted.c_iflag || now.c_oflag != wanted.c_oflag || now.c_lflag != wanted.c_lflag) {
        return now;
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (now.c_cc[i] != wanted.c_cc[i]) {
            return now;
        }
    }
    return std::nullopt;
}

// `now`, but for those of `bits` that still hold one-key mode's values:
// those are one-key mode's leftovers, and the found values stand for them.
tcflag_t with_found(tcflag_t now, tcflag_t one_key_values, tcflag_t found, tcflag_t bits)
{
    const tcflag_t leftovers = ~(now ^ one_key_values) & bits;
    return (now & ~leftovers) | (found & leftovers);
}

// The settings to leave one-key mode from and to put back, from those in
// force now: after the settings found were put back, whatever the terminal
// holds is the user's (`stty` at the shell's prompt while the job was
// stopped). Where the terminal was let go in one-key mode (a stop that
// cannot be caught), only what the user changed is adopted.
termios adopted(const termios& now)
{
    if (!left_in_one_key_mode) {
        return now;
    }
    const termios ours = one_key();
    termios settings = now;
    settings.c_lflag = with_found(now.c_lflag, ours.c_lflag, settings_found.c_lflag, ICANON | ECHO);
    settings.c_iflag = with_found(now.c_iflag, ours.c_iflag, settings_found.c_iflag, IXON);
    if (now.c_cc[VMIN] == ours.c_cc[VMIN]) {
        settings.c_cc[VMIN] = settings_found.c_cc[VMIN];
    }
    return settings;
}

}  // namespace

// Only the process's controlling terminal tells its foreground group: any
// other answers ENOTTY. (Asking for the terminal's session would do as well,
// but qemu-user answers that call with a wrong number.)
bool save_found_settings()
{
    while (tcgetpgrp(STDIN_FILENO) == -1) {
        if (errno != EINTR) {
            return false;
        }
    }
    return read_settings(settings_found);
}

// The system's own test, not a comparison of group numbers, which in a PID
// namespace may both be 0 (groups outside it): a read, even of nothing, from
// the background fails while SIGTTIN is held back.
bool in_foreground()
{
    char none = 0;
    return read(STDIN_FILENO, &none, 0) == 0 || errno != EIO;
}

void set_one_key_mode()
{
    termios now{};
    if (read_settings(now)) {
        settings_found = adopted(now);
    }
    left_in_one_key_mode = false;
    holding = 1;
    set(one_key());
}

bool in_one_key_mode()
{
    return holding != 0;
}

void restore_found_settings()
{
    if (holding != 0 && in_foreground()) {
        set(settings_found);
    }
    holding = 0;
}

void leave_settings_alone()
{
    left_in_one_key_mode = holding != 0;
    holding = 0;
}

bool changed_meanwhile()
{
    return changed_settings().has_value();
}

void drop_typed_input()
{
    while (tcflush(STDIN_FILENO, TCIFLUSH) != 0 && errno == EINTR) {
    }
}

}  // namespace fivesum::console::terminal_mode
