#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_runner.h"

namespace fivesum::test_support {

// An interactive shell on a terminal of its own, the program one of its jobs:
// only so is the program's process group one that a stop signal stops. The
// shell finds the program as $FIVESUM, and what starts it as $LAUNCHER.
class ShellSession {
public:
    ShellSession(const std::vector<std::string>& shell, const std::string& program);
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;
    ~ShellSession();

    void type(const std::string& keys) { shell_.feed(keys); }

    // Types `keys` one at a time, each once the shell has shown the last,
    // where it echoes them; at once where it does not.
    void type_one_at_a_time(const std::string& keys, bool echoed);

    // Waits for `wanted` to show after all that was waited for so far, and
    // gives what showed before it.
    std::optional<std::string> shows(const std::string& wanted);

    // What a command writes as `name-...-end`, the dots made of `characters`.
    std::optional<std::string> told(const std::string& name, std::string_view characters);

    // The settings the shell gives the commands it runs, asked at its next prompt.
    std::optional<std::string> settings();

    // The same, typed at once: the shell reads it once it is ready.
    std::optional<std::string> settings_now();

    // The last command's exit status, asked at once.
    std::optional<std::string> status();

    // All that has shown since what was waited for when `mark` was taken.
    std::size_t mark() const { return seen_; }
    std::string since(std::size_t mark) const { return screen_.substr(mark); }

    Ended end();

    // The terminal hangs up under the shell and its jobs.
    void hang_up() { shell_.hang_up(); }

private:
    struct Match {
        std::size_t start;
        std::size_t end;
    };

    // Waits for `find` to match in what has shown after all that was waited
    // for so far; gives where the match starts, and moves past its end.
    std::optional<std::size_t> await(const std::function<std::optional<Match>(std::string_view)>& find,
                                     std::string_view what);

    // How the shell's language puts a command's output in a word, and names
    // the last status: tcsh and fish are no POSIX shells.
    struct Dialect {
        std::string substitution_start;
        std::string substitution_end;
        std::string status;
    };

    std::string start_file_;
    Dialect dialect_;
    Process shell_;
    std::string screen_;
    std::size_t seen_ = 0;
};

}  // namespace fivesum::test_support
