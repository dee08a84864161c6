/*
 * Drives an interactive shell by typing at its terminal and waiting for text to show. The waits of
 * `shows` and `told` end in `await`, which searches only what lies past `seen_` and then moves
 * `seen_` past the match, so they must be asked for in the order the texts appear. Questions to
 * the shell are typed as an `echo` whose answer stands between a name and "-end". A wait that
 * fails adds a test failure and gives nullopt, leaving `seen_` where it was.
 */
#include "shell_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace fivesum::test_support {
namespace {

// The launcher's words, for the shell to split.
std::string launcher_words()
{
    std::string words;
    for (const std::string& word : program_launcher()) {
        // Each word ends in a space, and no launcher at all gives an empty string; a word that
        // itself holds a space would be split in two.
        words += word + ' ';
    }
    return words;
}

// What an interactive dash or mksh runs first ($ENV): mksh, run by root,
// sets its own prompt over the one it was given.
std::string write_start_file()
{
    const std::string name =
        (std::filesystem::temp_directory_path() / ("fivesum_shell_start" + std::to_string(getpid()))).string();
    std::ofstream(name) << "PS1='shell> '\n";
    return name;
}

}  // namespace

ShellSession::ShellSession(const std::vector<std::string>& shell, const std::string& program)
    : start_file_(write_start_file()),
      dialect_(shell[0] == "tcsh"       ? Dialect{"`", "`", "$status"}
                   : shell[0] == "fish" ? Dialect{"(", ")", "$status"}
                                        : Dialect{"$(", ")", "$?"}),
      shell_({.command = shell,
              .launcher = {},  // the shell is this machine's; the program is started through the launcher
              .environment = {"PATH=/usr/bin:/bin", "PS1=shell> ", "ENV=" + start_file_, "TERM=dumb",
                              "HISTFILE=/dev/null", "FIVESUM=" + program, "LAUNCHER=" + launcher_words()},
              .input = Input::terminal,
              .output = Output::terminal,
              .error_output = Output::terminal})
{
    // tcsh takes its prompt from no variable it is started with; typed so,
    // the command's echo does not show the prompt itself.
    if (shell[0] == "tcsh") {
        type("set prompt='shell''> '\n");
    }
}

ShellSession::~ShellSession()
{
    std::filesystem::remove(start_file_);
}

void ShellSession::type_one_at_a_time(const std::string& keys, bool echoed)
{
    if (!echoed) {
        type(keys);
        return;
    }
    for (const char key : keys) {
        type(std::string(1, key));
        // Waiting also moves `seen_` past the echo, so a doubled key needs two echoes. After a
        // missing echo the remaining keys stay untyped.
        if (key != '\n' && !shows(std::string(1, key))) {
            return;
        }
    }
}

std::optional<std::string> ShellSession::shows(const std::string& wanted)
{
    // Kept because `await` moves `seen_`: from 10, a match 4 characters on starts at 14, and the 4
    // characters before it are returned.
    const std::size_t from = seen_;
    const std::optional<std::size_t> start = await(
        [&wanted](std::string_view screen) -> std::optional<Match> {
            const std::size_t at = screen.find(wanted);
            return at == std::string_view::npos ? std::nullopt : std::optional(Match{at, at + wanted.size()});
        },
        wanted);
    return start ? std::optional(screen_.substr(from, *start - from)) : std::nullopt;
}

std::optional<std::string> ShellSession::told(const std::string& name, std::string_view characters)
{
    const std::string opening = name + "-";
    const std::optional<std::size_t> start = await(
        [&opening, characters](std::string_view screen) -> std::optional<Match> {
            // The terminal may echo the typed command first, as in "status-$?-end": no allowed
            // character follows the opening there, so the search goes on to the real answer.
            for (std::size_t at = screen.find(opening); at != std::string_view::npos;
                 at = screen.find(opening, at + 1)) {
                const std::size_t value = at + opening.size();
                // A value that runs to the screen's end is cut off at its size; with no "-end"
                // after it yet, it does not match half-arrived.
                const std::size_t after = std::min(screen.find_first_not_of(characters, value), screen.size());
                if (after > value && screen.substr(after).starts_with("-end")) {
                    return Match{at, after + 4};
                }
            }
            return std::nullopt;
        },
        name);
    // `seen_` now stands just past "-end", hence the 4: for "status-0-end" at 20, it is 32, and 32
    // - 4 - 20 - 7 leaves one character.
    return start ? std::optional(screen_.substr(*start + opening.size(), seen_ - 4 - *start - opening.size()))
                 : std::nullopt;
}

std::optional<std::string> ShellSession::settings()
{
    if (!shows("shell> ")) {
        return std::nullopt;
    }
    return settings_now();
}

std::optional<std::string> ShellSession::settings_now()
{
    type("echo settings-" + dialect_.substitution_start + "stty -g" + dialect_.substitution_end + "-end\n");
    return told("settings", "0123456789abcdef:");
}

std::optional<std::string> ShellSession::status()
{
    // The `echo` sets a status of its own, so a second call would no longer tell of the command
    // before the first.
    type("echo status-" + dialect_.status + "-end\n");
    return told("status", "0123456789");
}

Ended ShellSession::end()
{
    type("exit\n");
    return shell_.wait(std::chrono::seconds(30));
}

std::optional<std::size_t> ShellSession::await(const std::function<std::optional<Match>(std::string_view)>& find,
                                               std::string_view what)
{
    std::optional<Match> found;
    screen_ = shell_.screen_until(
        [&](const std::string& screen) {
            found = find(std::string_view(screen).substr(seen_));
            return found.has_value();
        },
        std::chrono::seconds(30));
    if (!found) {
        ADD_FAILURE() << "never showed \"" << what << "\"; the screen after the last step:\n" << screen_.substr(seen_);
        return std::nullopt;
    }
    // The match counts from the old `seen_`, so the start is taken before that moves: with 100 and
    // a match from 5 to 12, it is 105, and `seen_` becomes 112.
    const std::size_t start = seen_ + found->start;
    seen_ += found->end;
    return start;
}

}  // namespace fivesum::test_support
