#pragma once

// The terminal on standard input while the pause has it: the settings it was
// found with, the one-key mode the pause puts it in, and whether the pause
// holds it now.
namespace fivesum::console::terminal_mode {

// Reads the settings found; false where standard input is not the
// process's controlling terminal: another session's terminal is not ours.
bool read_found();

// Whether the process group is the terminal's foreground one, or the
// terminal tells none (the call was cut short, or the terminal has gone).
bool in_foreground();

// One key ends a read, unseen: no echo, no line editing, and Ctrl-S and
// Ctrl-Q are keys, left from the settings in force now. From here on the
// pause holds the terminal.
void take();

bool taken();

// Puts the settings found back, where the pause holds the terminal and is
// still in the foreground, and lets it go. Safe in a signal handler.
void give_back();

// Lets the terminal go untouched: it and its settings belong to whoever
// took it meanwhile.
void let_go();

// Whether the settings are no longer those of one-key mode: another program
// has had the terminal meanwhile.
bool changed_meanwhile();

// Drops what has been typed and not read yet.
void drop_typed_input();

}  // namespace fivesum::console::terminal_mode
