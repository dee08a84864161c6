#include "console.h"
#include "descriptor_io-posix.h"
#include "signal_guard-posix.h"
#include "terminal_mode-posix.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace fivesum::console {

// POSIX shells have no "pause" command, so it is built in here and behaves
// like the Windows one at a terminal: a prompt, one key press with no Enter
// and no echo, then the end of the line. Without a terminal there is nobody
// to press a key, so it returns at once; so it does at a terminal that is not
// the process's controlling one: another session's terminal is not its own.
//
// While it waits the terminal is in one-key mode, and whatever happens to the
// process then leaves the terminal as found: a signal that ends the process
// puts the settings back first, and one that stops it (Ctrl-Z) puts them back
// before the stop and takes the terminal again, prompt and all, on continuing
// in the foreground, as full-screen programs do, from the settings in force
// then. The terminal is taken only in the foreground: a pause in a background
// job waits, stopped as a job that reads its terminal would be, until the job
// is brought to the foreground, and ends once nothing can bring it there.
namespace {

// How often a background pause that nothing may stop looks whether its job
// has been brought to the foreground: a shell's "fg" of a running job sends
// no signal.
constexpr timespec foreground_check_interval = {0, 100'000'000};

const char prompt[] = "Press any key to continue . . . ";

// Whether the process group is orphaned, as far as the process can tell by
// its own parent: one outside the session (it has gone, and the process has
// a new one) holds no shell that could bring the job back. A parent in the
// same process group says nothing either way, and another member's parent is
// not seen, so there the answer is no.
bool orphaned()
{
    const pid_t parent_session = getsid(getppid());
    return parent_session == -1 || parent_session != getsid(0);
}

// The signal that stops a background job touching its terminal, if it is
// ours to raise; 0 where the job may not be stopped so.
int background_stop_signal(const SignalGuard& signals)
{
    for (const int signal_number : {SIGTTOU, SIGTTIN}) {
        if (signals.may_stop_by(signal_number)) {
            return signal_number;
        }
    }
    return 0;
}

// Not in the foreground: stopped, as a job that touches its terminal would
// be, or where nothing may stop it, waiting a while. False once the process
// group is orphaned: a read of the terminal would fail there, and nothing
// can bring the job to the foreground.
bool wait_in_background(SignalGuard& signals)
{
    const int stop = background_stop_signal(signals);
    if (stop != 0) {
        return signals.stop_by(stop);
    }
    if (orphaned()) {
        return false;
    }
    pselect(0, nullptr, nullptr, nullptr, &foreground_check_interval, &signals.wait_mask());
    return true;
}

// True once a key has come; false when a signal cut the wait short.
bool key_pressed(const SignalGuard& signals)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    return pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &signals.wait_mask()) != -1
        || errno != EINTR;
}

// Deals with the stop or continuing that cut the wait short. A stop that we
// make ourselves is known. One that cannot be caught (SIGSTOP) shows only in
// how the job continues: in the background the terminal is the shell's now,
// settings and all; in the foreground again with other settings, another
// program has had it, and it is to be taken again, prompt and all. A
// continuing without a stop changes nothing.
void follow_job_control(SignalGuard& signals, bool& prompt_due)
{
    if (const int stop = signals.stop_received(); stop != 0) {
        terminal_mode::restore_found_settings();
        if (signals.stop_by(stop)) {
            prompt_due = true;
        }
    } else if (signals.continued() && terminal_mode::in_one_key_mode()
               && (!terminal_mode::in_foreground() || terminal_mode::changed_meanwhile())) {
        terminal_mode::leave_settings_alone();
        prompt_due = true;
    }
}

// True once a key has ended the wait; false if the job was left orphaned in
// the background. Stops and continuings come in only in pselect, so none
// falls between a check and the wait.
bool wait_for_key(SignalGuard& signals, int terminal)
{
    bool prompt_due = true;
    for (;;) {
        if (!terminal_mode::in_one_key_mode() && terminal_mode::in_foreground()) {
            terminal_mode::set_one_key_mode();
            if (prompt_due) {
                // Only a key pressed after the prompt ends the wait.
                terminal_mode::drop_typed_input();
                write_all(terminal, prompt);
                prompt_due = false;
            }
        }
        if (terminal_mode::in_one_key_mode()) {
            if (key_pressed(signals)) {
                // The key, and any further bytes it sent (an arrow, say), are
                // this press: none is left for whoever reads the terminal next.
                terminal_mode::drop_typed_input();
                return true;
            }
        } else if (!wait_in_background(signals)) {
            return false;
        }
        follow_job_control(signals, prompt_due);
    }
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
    if (!terminal_mode::save_found_settings()) {
        return;
    }
    const int terminal = open_terminal_for_writing();
    bool key_ended_it = false;
    {
        SignalGuard signals(terminal_mode::restore_found_settings);
        key_ended_it = wait_for_key(signals, terminal);
        terminal_mode::restore_found_settings();
    }
    if (key_ended_it) {
        write_all(terminal, "\n");
    }
    if (terminal != STDIN_FILENO && terminal >= 0) {
        close(terminal);
    }
}

}  // namespace fivesum::console
