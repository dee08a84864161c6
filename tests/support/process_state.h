#pragma once

// What a running process is doing, as Linux's /proc or a file it writes
// tells it, and a wait until something holds: the tests wait for a state or
// an event, never for a time.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace fivesum::test_support {

// The whole of a file, read as it stands now; empty where there is none.
std::string contents_of(const std::string& name);

// The field `number` of /proc/PID/stat, counted from 1 as proc(5) does;
// empty once the process has gone.
std::string stat_field(pid_t pid, int number);

// The state letter: R running, S waiting, T stopped, Z ended; '?' once gone.
char state_of(pid_t pid);

// A line of /proc/PID/status, after its name and colon.
std::string status_line(pid_t pid, std::string_view name);

// How often the process has gone to sleep or stopped of its own accord.
long times_it_slept(pid_t pid);

// The processor time it has used so far, in clock ticks.
long processor_ticks(pid_t pid);

// Looks, less and less often, until `holds` does; false if it never did
// within the ceiling, which is there only for a hang.
bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds ceiling = std::chrono::minutes(2));

// The process that a trace of strace -f shows stopped by SIGSTOP; 0 while none is.
pid_t stopped_in(const std::string& trace);

}  // namespace fivesum::test_support
