#include "console.h"
#include "descriptor_io-posix.h"

#include <cerrno>
#include <csignal>
#include <ctime>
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
// as full-screen programs do. The terminal is taken only in the foreground:
// a pause in a background job waits, stopped as a job that reads its terminal
// would be, until the job is brought to the foreground.
namespace {

termios settings_found;
termios one_key;
// Set before the terminal may leave the found settings, cleared once it has them again.
volatile std::sig_atomic_t terminal_taken = 0;
// What came in the wait: a stop signal, and whether a SIGCONT.
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t continued = 0;

// The mask the pause found, and the signals given our handlers for the wait.
sigset_t mask_found;
sigset_t replaced;

// The signals whose default action ends the process (SIGKILL cannot be caught),
// apart from the real-time ones.
constexpr int ending_signals[] = {
    SIGABRT,   SIGALRM, SIGBUS,  SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGPIPE, SIGQUIT, SIGSEGV,
    SIGSYS,    SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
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

// How often a background pause that nothing can stop looks whether its job
// has been brought to the foreground: a shell's "fg" of a running job sends
// no signal.
constexpr timespec foreground_check_interval = {0, 100'000'000};

const char prompt[] = "Press any key to continue . . . ";

bool in_background()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != getpgrp();
}

// Safe in a signal handler, as is give_back_terminal.
void set_terminal(const termios& settings)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

void drop_typed_input()
{
    while (tcflush(STDIN_FILENO, TCIFLUSH) != 0 && errno == EINTR) {
    }
}

// A terminal that another process group has taken over is that group's now.
void give_back_terminal()
{
    if (terminal_taken != 0 && !in_background()) {
        set_terminal(settings_found);
    }
    terminal_taken = 0;
}

void set_action(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // Nothing interrupts our handlers, nor does giving the terminal back from
    // the background stop the process.
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Runs with every signal held back, so that a second one (Ctrl-C pressed
// twice) waits until the terminal is back. Raised again, the signal ends the
// process by its default action as the handler returns, and the parent sees
// it as the cause.
extern "C" void give_back_and_end(int signal_number)
{
    give_back_terminal();
    set_action(signal_number, SIG_DFL);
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

// An ignored, blocked or handled signal stays as it is.
void replace(int signal_number, void (*handler)(int))
{
    struct sigaction found = {};
    if (sigismember(&mask_found, signal_number) == 0 && sigaction(signal_number, nullptr, &found) == 0
        && found.sa_handler == SIG_DFL) {
        set_action(signal_number, handler);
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
        replace(signal_number, give_back_and_end);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        replace(signal_number, give_back_and_end);
    }
    for (const int signal_number : stopping_signals) {
        replace(signal_number, note_stop);
    }
    replace(SIGCONT, note_continue);
}

bool is_replaced(int signal_number)
{
    return sigismember(&replaced, signal_number) == 1;
}

// Signals that came meanwhile take their found action now.
void release_signals()
{
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (is_replaced(signal_number)) {
            set_action(signal_number, SIG_DFL);
        }
    }
    sigprocmask(SIG_SETMASK, &mask_found, nullptr);
}

// Stops the process as `signal_number` would have. True once it has
// continued; false if the stop was discarded, as it is in an orphaned
// process group, where nothing could continue it.
bool stop_by(int signal_number)
{
    give_back_terminal();
    set_action(signal_number, SIG_DFL);
    continued = 0;
    raise(signal_number);  // held back until the unblocking
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, signal_number);
    sigaddset(&stopping, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
    sigprocmask(SIG_BLOCK, &stopping, nullptr);
    set_action(signal_number, note_stop);
    const bool was_continued = continued != 0;
    continued = 0;
    return was_continued;
}

// The signal that stops a background job touching its terminal, if it is
// ours to raise; 0 where the job may not be stopped so.
int background_stop_signal()
{
    for (const int signal_number : {SIGTTOU, SIGTTIN}) {
        if (is_replaced(signal_number)) {
            return signal_number;
        }
    }
    return 0;
}

// False once echo or line editing is back on: another program has had the
// terminal meanwhile.
bool still_in_one_key_mode()
{
    termios now{};
    return tcgetattr(STDIN_FILENO, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
}

// Sets the one-key mode. With a new prompt it first drops what was typed
// before, so that only a key pressed after the prompt ends the wait.
void take_terminal(int terminal, bool with_prompt)
{
    terminal_taken = 1;
    set_terminal(one_key);
    if (with_prompt) {
        drop_typed_input();
        write_all(terminal, prompt);
    }
}

// Deals with the stop or continuing that cut the wait short. A stop that we
// make ourselves is known; one that cannot be caught (SIGSTOP) shows only in
// what the shell did meanwhile: a terminal no longer in one-key mode is to be
// taken again, prompt and all. A continuing without a stop changes nothing.
void follow_job_control(bool& prompt_due)
{
    if (stop_signal != 0) {
        const int signal_number = stop_signal;
        stop_signal = 0;
        if (stop_by(signal_number)) {
            prompt_due = true;
        }
    } else if (continued != 0) {
        continued = 0;
        if (terminal_taken != 0 && !still_in_one_key_mode()) {
            terminal_taken = 0;
            prompt_due = true;
        }
    }
}

// Stops and continuings come in only in pselect, so none falls between a
// check and the wait.
void wait_for_key(int terminal)
{
    bool prompt_due = true;
    for (;;) {
        if (terminal_taken == 0 && !in_background()) {
            take_terminal(terminal, prompt_due);
            prompt_due = false;
        }
        if (terminal_taken == 0) {
            // Not in the foreground: stopped, as a job that touches its
            // terminal would be, or where nothing stops it, waiting.
            const int stop = background_stop_signal();
            if (stop == 0 || !stop_by(stop)) {
                pselect(0, nullptr, nullptr, nullptr, &foreground_check_interval, &mask_found);
            }
        } else {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(STDIN_FILENO, &readable);
            if (pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &mask_found) != -1 || errno != EINTR) {
                break;
            }
        }
        follow_job_control(prompt_due);
    }
    // The key, and any further bytes it sent (an arrow, say), are this
    // press: none is left for whoever reads the terminal next.
    drop_typed_input();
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

// False where standard input is no terminal.
bool read_settings_found()
{
    while (tcgetattr(STDIN_FILENO, &settings_found) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

void pause()
{
    if (!read_settings_found()) {
        return;
    }
    one_key = settings_found;
    one_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    one_key.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl-S and Ctrl-Q are keys too
    // pselect sees the terminal readable at the first byte typed, as a read
    // would return it then, whatever the time limit.
    one_key.c_cc[VMIN] = 1;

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
