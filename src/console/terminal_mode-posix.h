#pragma once

// The terminal on standard input while the pause has it: the settings it was
// found with, the one-key mode the pause puts it in, and whether the pause
// holds it now.
namespace fivesum::console::terminal_mode {

// Saves the settings found; false where standard input is not the
// process's controlling terminal: another session's terminal is not ours.
bool save_found_settings();

// Whether the process group is the terminal's foreground one, or the
// terminal tells none (it has gone); only while SIGTTIN is held back. Safe
// in a signal handler.
bool in_foreground();

// One key ends a read, unseen: no echo, no line editing, and Ctrl-S and
// Ctrl-Q are keys, left from the settings in force now, which are the ones
// to put back; where the terminal was let go in one-key mode, only what has
// changed since in the settings that one-key mode sets is. From here on the
// pause holds the terminal.
void set_one_key_mode();

// Whether the pause has set one-key mode and holds the terminal still.
bool in_one_key_mode();

// Puts the settings found back, where the pause holds the terminal and is
// still in the foreground, and lets it go. Safe in a signal handler.
void restore_found_settings();

// Lets the terminal go with its settings left as they are: they belong to
// whoever took it meanwhile, or may still be one-key mode's.
void leave_settings_alone();

// Whether the settings are no longer those of one-key mode: another program
// has had the terminal meanwhile.
bool changed_meanwhile();

// Drops what has been typed and not read yet.
void drop_typed_input();

}  // namespace fivesum::console::terminal_mode
