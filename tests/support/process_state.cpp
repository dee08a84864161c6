/*
 * Looks at a process from outside through /proc, waits for conditions by polling, and finds a
 * stopped process in a trace. The text readers return an empty string when a process or field is
 * missing, and the functions built on them turn that into '?' or -1.
 */
#include "process_state.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fivesum::test_support {

std::string contents_of(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string stat_field(pid_t pid, int number)
{
    const std::string stat = contents_of("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');  // the name may hold spaces
    if (name_end == std::string::npos) {
        return "";
    }
    // Skipping ") " makes the first word field 3, the state, which is why the count starts at 3.
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    for (int at = 3; at <= number && fields >> field; ++at) {
    }
    return field;
}

char state_of(pid_t pid)
{
    const std::string state = stat_field(pid, 3);
    return state.empty() ? '?' : state[0];
}

std::string status_line(pid_t pid, std::string_view name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The colon must follow at once, so a name that merely begins a longer one does not match.
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return line.substr(name.size() + 1);
        }
    }
    return "";
}

long times_it_slept(pid_t pid)
{
    const std::string count = status_line(pid, "voluntary_ctxt_switches");
    return count.empty() ? -1 : std::stol(count);
}

long processor_ticks(pid_t pid)
{
    const std::string user = stat_field(pid, 14);
    const std::string system = stat_field(pid, 15);
    return user.empty() || system.empty() ? -1 : std::stol(user) + std::stol(system);
}

// The condition is tested before the clock, so even a zero ceiling tries it once. Pauses double
// from 100 µs to 12.8 ms, then stay at 20 ms.
bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds ceiling)
{
    const auto until = std::chrono::steady_clock::now() + ceiling;
    auto step = std::chrono::microseconds(100);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::microseconds(20'000));
    }
    return true;
}

// The pid is the text between the line's start and the marker; 0 means no such stop yet.
pid_t stopped_in(const std::string& trace)
{
    const std::size_t at = trace.find(" --- stopped by SIGSTOP ---");
    if (at == std::string::npos) {
        return 0;
    }
    const std::size_t line = trace.rfind('\n', at) + 1;  // 0 where it is the first
    return std::stoi(trace.substr(line, at - line));
}

}  // namespace fivesum::test_support
