#include "console.h"
#include "descriptor_io-posix.h"
#include "signal_guard-posix.h"
#include "terminal_mode-posix.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/epoll.h>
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

enum class Standing { foreground, background, gone };

int read_nothing()
{
    char none = 0;
    return read(STDIN_FILENO, &none, 0) == 0 ? 0 : -1;
}

// Already the foreground, the process group stays it.
int claim_the_foreground()
{
    return tcsetpgrp(STDIN_FILENO, getpgrp());
}

// Where the job stands at its terminal, as the system tells any job that
// touches it: from the background a read (SIGTTIN) or, where that may not
// stop the job, a change (SIGTTOU) stops it, and the call is made again once
// the job continues. The call fails where the process group is orphaned, or
// the terminal has gone; where neither signal may stop the job, a read from
// the background fails too, and only the parent tells an orphaned group. A
// continuing in the background makes the prompt due: the terminal was the
// shell's meanwhile.
Standing standing(SignalGuard& signals, bool& prompt_due)
{
    struct Touch {
        int signal_number;
        int (*call)();
    };
    for (const Touch touch : {Touch{SIGTTIN, read_nothing}, Touch{SIGTTOU, claim_the_foreground}}) {
        if (signals.may_stop_by(touch.signal_number)) {
            const SignalGuard::Touched touched = signals.touch_as_a_job(touch.signal_number, touch.call);
            prompt_due = prompt_due || touched.continued;
            return touched.error == EIO || touched.error == ENOTTY ? Standing::gone : Standing::foreground;
        }
    }
    if (terminal_mode::in_foreground()) {
        return Standing::foreground;
    }
    return orphaned() ? Standing::gone : Standing::background;
}

// True once a key has come; false when a signal cut the wait short. A
// continuing without a stop is dropped by the system and does not end it;
// a stop does, once the process continues.
bool key_pressed(const SignalGuard& signals, int readiness)
{
    epoll_event event{};
    return epoll_pwait(readiness, &event, 1, -1, &signals.wait_mask()) != -1 || errno != EINTR;
}

// Deals with the stop that cut the wait short. A stop that we make ourselves
// is known, and the settings found go back before it. One that cannot be
// caught (SIGSTOP) shows only in the wait's end once the job continues: the
// terminal is let go as it stands, to be taken again by the rules of any
// continuing, and with a new prompt where another program has changed the
// settings meanwhile (the shell has put its own back).
void follow_job_control(SignalGuard& signals, bool& prompt_due)
{
    if (const int stop = signals.stop_received(); stop != 0) {
        terminal_mode::restore_found_settings();
        prompt_due = signals.stop_by(stop);
    } else {
        prompt_due = terminal_mode::changed_meanwhile();
        terminal_mode::leave_settings_alone();
    }
}

// True once a key has ended the wait; false if the job was left orphaned in
// the background, or the terminal has gone. Caught stops come in only in
// the waits, so none falls between a check and the wait.
bool wait_for_key(SignalGuard& signals, int terminal, int readiness)
{
    bool prompt_due = true;
    for (;;) {
        if (!terminal_mode::in_one_key_mode()) {
            switch (standing(signals, prompt_due)) {
            case Standing::gone:
                return false;
            case Standing::background:
                prompt_due = true;
                pselect(0, nullptr, nullptr, nullptr, &foreground_check_interval, &signals.wait_mask());
                continue;
            case Standing::foreground:
                terminal_mode::set_one_key_mode();
                if (prompt_due) {
                    // Only a key pressed after the prompt ends the wait.
                    terminal_mode::drop_typed_input();
                    write_all(terminal, prompt);
                    prompt_due = false;
                }
            }
        }
        // The terminal is readable from the background too, with the shell's
        // typing: there a stop that cannot be caught and came before the wait
        // began, so that the wait was not cut short, has moved the job.
        if (key_pressed(signals, readiness) && terminal_mode::in_foreground()) {
            // The key, and any further bytes it sent (an arrow, say), are
            // this press: none is left for whoever reads the terminal next.
            terminal_mode::drop_typed_input();
            return true;
        }
        follow_job_control(signals, prompt_due);
    }
}

// What tells the wait that a key has come; -1 where the system cannot make
// one, and then the wait ends at once, as at a terminal that has gone.
int readiness_of_the_terminal()
{
    const int readiness = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    epoll_ctl(readiness, EPOLL_CTL_ADD, STDIN_FILENO, &event);
    return readiness;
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
    const int readiness = readiness_of_the_terminal();
    bool key_ended_it = false;
    {
        SignalGuard signals(terminal_mode::restore_found_settings);
        key_ended_it = wait_for_key(signals, terminal, readiness);
        terminal_mode::restore_found_settings();
    }
    if (readiness >= 0) {
        close(readiness);
    }
    if (key_ended_it) {
        write_all(terminal, "\n");
    }
    if (terminal != STDIN_FILENO && terminal >= 0) {
        close(terminal);
    }
}

}  // namespace fivesum::console
