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

bool in_foreground()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == -1 || foreground == getpgrp();
}

// Settings changed while the job was stopped (`stty` at the shell's prompt)
// are the ones to leave one-key mode from and to put back; one-key mode
// itself is what a stop that cannot be caught left behind.
void set_one_key_mode()
{
    if (const std::optional<termios> changed = changed_settings()) {
        settings_found = *changed;
    }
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
