#include "console.h"
#include "descriptor_io-posix.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace fivesum::console {

// POSIX shells have no "pause" command, so it is built in here and behaves
// like the Windows one at a terminal: a prompt, one key press with no Enter
// and no echo, then the end of the line. Without a terminal there is nobody
// to press a key, so it returns at once.
//
// While it waits the terminal is in one-key mode, and whatever happens to the
// process then leaves the terminal as found: a signal that ends the process
// puts the settings back first, and one that stops it (Ctrl-Z) puts them back
// before the stop and takes the terminal again, prompt and all, on continuing,
// as full-screen programs do.
namespace {

termios settings_found;
termios one_key;
// Set before the terminal may leave the found settings, cleared once it has them again.
volatile std::sig_atomic_t terminal_taken = 0;
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t continued = 0;

// The mask the pause found, and the signals given our handlers for the wait.
sigset_t mask_found;
sigset_t replaced;

// The signals whose default action ends the process (SIGKILL cannot be caught),
// apart from the real-time ones.
constexpr int ending_signals[] = {
    SIGABRT, SIGALRM, SIGBUS,  SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGPIPE, SIGQUIT, SIGSEGV,
    SIGSYS,  SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,  // the same as SIGIO where both exist; elsewhere SIGIO is ignored by default
#endif
#ifdef __linux__
    SIGSTKFLT, SIGPWR,
#endif
};
// Those that stop it. They and SIGCONT are held back outside the wait, so
// that a stop or a continuing is dealt with between whole steps.
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool in_background()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != getpgrp();
}

// Safe in a signal handler. A terminal that another process group has taken
// over is that group's now.
void give_back_terminal()
{
    if (terminal_taken != 0 && !in_background()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &settings_found);
    }
    terminal_taken = 0;
}

extern "C" void give_back_and_end(int signal_number)
{
    give_back_terminal();
    // SA_RESETHAND has made the action the default again.
    raise(signal_number);
}

extern "C" void note_stop(int signal_number)
{
    stop_signal = signal_number;
}

extern "C" void note_continue(int)
{
    continued = 1;
}

void set_action(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    // Giving the terminal back from the background must not stop the process.
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaction(signal_number, &action, nullptr);
}

void set_default_action(int signal_number)
{
    set_action(signal_number, SIG_DFL, 0);
}

// An ignored, blocked or handled signal stays as it is.
void replace(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction found = {};
    if (sigismember(&mask_found, signal_number) == 0 && sigaction(signal_number, nullptr, &found) == 0 &&
        found.sa_handler == SIG_DFL) {
        set_action(signal_number, handler, flags);
        sigaddset(&replaced, signal_number);
    }
}

void take_signals()
{
    sigset_t job_control;
    sigemptyset(&job_control);
    for (const int signal_number : stopping_signals) {
        sigaddset(&job_control, signal_number);
    }
    sigaddset(&job_control, SIGCONT);
    sigprocmask(SIG_BLOCK, &job_control, &mask_found);

    sigemptyset(&replaced);
    for (const int signal_number : ending_signals) {
        replace(signal_number, give_back_and_end, SA_RESETHAND | SA_NODEFER);
    }
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        replace(signal_number, give_back_and_end, SA_RESETHAND | SA_NODEFER);
    }
#endif
    for (const int signal_number : stopping_signals) {
        replace(signal_number, note_stop, 0);
    }
    replace(SIGCONT, note_continue, SA_RESTART);
}

// Signals that came meanwhile take their found action now.
void release_signals()
{
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&replaced, signal_number) == 1) {
            set_default_action(signal_number);
        }
    }
    sigprocmask(SIG_SETMASK, &mask_found, nullptr);
}

// Those of `signal_numbers` that have our handlers.
sigset_t replaced_among(std::initializer_list<int> signal_numbers)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : signal_numbers) {
        if (sigismember(&replaced, signal_number) == 1) {
            sigaddset(&set, signal_number);
        }
    }
    return set;
}

// Sets the one-key mode, drops what was typed before it, so that only a key
// pressed after the prompt ends the wait, and shows the prompt. A background
// job that tries this is stopped by SIGTTOU until it is in the foreground, as
// any job would be; the SIGCONT that brings it back is taken here, so that
// the prompt does not show twice.
void take_terminal(int terminal, bool show_prompt)
{
    const sigset_t taking = replaced_among({SIGTTOU, SIGCONT});
    if (sigismember(&taking, SIGTTOU) == 1) {
        set_default_action(SIGTTOU);
    }
    terminal_taken = 1;
    sigprocmask(SIG_UNBLOCK, &taking, nullptr);
    while (tcsetattr(STDIN_FILENO, TCSANOW, &one_key) != 0 && errno == EINTR) {
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
    sigprocmask(SIG_BLOCK, &taking, nullptr);
    if (sigismember(&taking, SIGTTOU) == 1) {
        set_action(SIGTTOU, note_stop, 0);
    }
    continued = 0;
    if (show_prompt) {
        write_all(terminal, "Press any key to continue . . . ");
    }
}

// Stops the process as `signal_number` would have; returns once it continues.
void stop_by(int signal_number)
{
    give_back_terminal();
    set_default_action(signal_number);
    raise(signal_number);  // held back until the unblocking
    const sigset_t stopping = replaced_among({signal_number, SIGCONT});
    sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
    sigprocmask(SIG_BLOCK, &stopping, nullptr);
    set_action(signal_number, note_stop, 0);
}

void wait_for_key(int terminal)
{
    take_terminal(terminal, true);
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(STDIN_FILENO, &readable);
        // Stops and continuings come in only here, so none falls between a
        // check and the wait.
        if (pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &mask_found) != -1 || errno != EINTR) {
            break;
        }
        if (stop_signal != 0) {
            const int signal_number = stop_signal;
            stop_signal = 0;
            stop_by(signal_number);
            // No SIGCONT: the stop was discarded (an orphaned process group),
            // and the prompt is still in view.
            take_terminal(terminal, continued != 0);
        } else if (continued != 0) {
            take_terminal(terminal, true);
        }
    }
    // With VMIN 0 this never blocks, whoever else may have read the key.
    unsigned char key = 0;
    [[maybe_unused]] const ssize_t count = ::read(STDIN_FILENO, &key, 1);
    // A key may send several bytes (an arrow, say); they belong to this press.
    tcflush(STDIN_FILENO, TCIFLUSH);
}

// The prompt goes to the terminal itself, never into a redirected standard output.
int open_terminal_for_writing()
{
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        return STDIN_FILENO;
    }
    const char* name = ttyname(STDIN_FILENO);
    return name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

void pause()
{
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &settings_found) != 0) {
        return;
    }
    one_key = settings_found;
    one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    one_key.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl-S and Ctrl-Q are keys too
    // The wait is in pselect; the read after it takes what is there.
    one_key.c_cc[VMIN] = 0;
    one_key.c_cc[VTIME] = 0;

    const int terminal = open_terminal_for_writing();
    take_signals();
    wait_for_key(terminal);
    give_back_terminal();
    release_signals();
    write_all(terminal, "\n");
    if (terminal != STDIN_FILENO && terminal >= 0) {
        close(terminal);
    }
}

}  // namespace fivesum::console
