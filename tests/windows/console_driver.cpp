// A Windows program of the tests, run on the console that Wine binds to a
// pseudo-terminal: it starts the program under test on that console, types
// at it as a user would, through the console's input buffer, and reads the
// screen, the console's modes and the exit code, for the Linux test to
// judge. Usage:
//
//     console_driver COMMAND INPUT OUTPUT TEXT PROMPT KEYS
//
// COMMAND: the command line that starts it, as CreateProcess takes it.
// INPUT: "console" (TEXT is typed before the program starts), "file" (a file
// holding TEXT) or "pipe" (TEXT written into a pipe that stays open until the
// program has ended; then "Q" is written and read back, as the next reader).
// OUTPUT: "console" or "file". PROMPT: the pause's prompt, once it shows.
// KEYS: comma-separated, each pressed once the pause reads its key, then read
// by it: "x", "space", "enter", "esc", "ctrl-c" (a key), "shift" (a key
// alone), "ctrl-c-event" (the event, as Ctrl-C at a console raises it),
// "output-mode" (no key: the output's mode changed, as by another program
// on the console); none: the program must end by itself. What it saw goes
// to standard error, one "name=value" line each.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD ceiling_ms = 30'000;  // only for a hang

HANDLE open_console(const wchar_t* name)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
}

HANDLE console_input;
HANDLE console_output;
std::string report;

void tell(const char* name, const std::string& value)
{
    report += std::string(name) + "=" + value + "\n";
}

std::string hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

DWORD input_mode()
{
    DWORD mode = 0;
    GetConsoleMode(console_input, &mode);
    return mode;
}

DWORD output_mode()
{
    DWORD mode = 0;
    GetConsoleMode(console_output, &mode);
    return mode;
}

// The screen's rows up to the cursor's, each without its trailing blanks.
std::string screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_output, &info);
    std::string shown;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::vector<wchar_t> cells(static_cast<std::size_t>(info.dwSize.X));
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console_output, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, row},
                                    &read);
        std::string line;
        for (DWORD cell = 0; cell < read; ++cell) {
            line += cells[cell] < 0x80 ? static_cast<char>(cells[cell]) : '?';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        shown += (row == 0 ? "" : "|") + line;
    }
    return shown;
}

INPUT_RECORD key(bool down, WORD virtual_key, wchar_t character, DWORD state)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

void press(WORD virtual_key, wchar_t character, DWORD state = 0)
{
    const INPUT_RECORD records[] = {key(true, virtual_key, character, state),
                                    key(false, virtual_key, character, state)};
    DWORD written = 0;
    WriteConsoleInputW(console_input, records, 2, &written);
}

void type(const std::string& text)
{
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            press(VK_RETURN, L'\r');
        } else {
            const SHORT scan = VkKeyScanW(static_cast<wchar_t>(c));
            press(static_cast<WORD>(scan & 0xff), static_cast<wchar_t>(c), (scan & 0x100) != 0 ? SHIFT_PRESSED : 0);
        }
    }
}

bool ended(HANDLE process)
{
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// Waits, up to the ceiling, for `done` or the end of `process`.
template <typename Done>
bool wait_for(HANDLE process, Done done)
{
    const ULONGLONG until = GetTickCount64() + ceiling_ms;
    while (!done()) {
        if (ended(process) || GetTickCount64() > until) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// Ctrl-C at the console is the driver's too: it goes on.
BOOL WINAPI stay(DWORD)
{
    return TRUE;
}

HANDLE temporary_file(const wchar_t* name, const std::string& contents)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return file;
}

std::string contents_of(HANDLE file)
{
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string text;
    char block[4096];
    DWORD read = 0;
    while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) {
        text.append(block, read);
    }
    return text;
}

std::string escaped(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> items;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

bool press_named(const std::string& name)
{
    if (name == "x") {
        press('X', L'x');
    } else if (name == "space") {
        press(VK_SPACE, L' ');
    } else if (name == "enter") {
        press(VK_RETURN, L'\r');
    } else if (name == "esc") {
        press(VK_ESCAPE, 0x1b);
    } else if (name == "ctrl-c") {
        press('C', 0x03, LEFT_CTRL_PRESSED);
    } else if (name == "shift") {
        press(VK_SHIFT, 0, SHIFT_PRESSED);
    } else if (name == "output-mode") {
        return SetConsoleMode(console_output, output_mode() ^ ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
    } else if (name == "ctrl-c-event") {
        return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    } else {
        return false;
    }
    return true;
}

int drive(const std::wstring& command_line, const std::string& input, const std::string& output,
          const std::string& text, const std::string& prompt, const std::vector<std::string>& keys)
{
    const DWORD input_before = input_mode();
    const DWORD output_before = output_mode();
    tell("input_mode_before", hex(input_before));
    tell("output_mode_before", hex(output_before));

    HANDLE program_input = console_input;
    HANDLE pipe_writer = nullptr;
    if (input == "console") {
        type(text);
    } else if (input == "file") {
        program_input = temporary_file(L"fivesum_input_", text);
    } else {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        CreatePipe(&program_input, &pipe_writer, &inherited, 0);
        SetHandleInformation(pipe_writer, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        WriteFile(pipe_writer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    const HANDLE program_output = output == "console" ? console_output : temporary_file(L"fivesum_output_", "");
    const HANDLE program_errors = temporary_file(L"fivesum_errors_", "");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = program_input;
    startup.hStdOutput = program_output;
    startup.hStdError = program_errors;
    std::wstring command = command_line;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        tell("started", "no, error " + std::to_string(GetLastError()));
        return 1;
    }
    tell("started", "yes");

    const auto pausing = [&] { return screen().find(prompt) != std::string::npos && input_mode() != input_before; };
    bool waited = true;
    for (const std::string& name : keys) {
        waited = waited && wait_for(started.hProcess, pausing);
        if (!waited) {
            break;
        }
        DWORD queued = 0;
        GetNumberOfConsoleInputEvents(console_input, &queued);
        tell("keys_queued_at_pause", std::to_string(queued));
        tell("input_mode_at_pause", hex(input_mode()));
        tell("screen_at_pause", screen());
        tell(("pressed_" + name).c_str(), press_named(name) ? "yes" : "no, error " + std::to_string(GetLastError()));
        // Read by the pause, or the run over.
        wait_for(started.hProcess, [] {
            DWORD left = 0;
            return GetNumberOfConsoleInputEvents(console_input, &left) && left == 0;
        });
        tell(("running_after_" + name).c_str(), ended(started.hProcess) ? "no" : "yes");
    }
    tell("waited_for_each_key", waited ? "yes" : "no");
    if (WaitForSingleObject(started.hProcess, ceiling_ms) != WAIT_OBJECT_0) {
        tell("hung", "yes");
        TerminateProcess(started.hProcess, 255);
        WaitForSingleObject(started.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    tell("exit_code", hex(code));
    if (pipe_writer != nullptr) {
        DWORD written = 0;
        WriteFile(pipe_writer, "Q", 1, &written, nullptr);
        CloseHandle(pipe_writer);
        tell("next_reader_took", contents_of(program_input));
    }
    if (output != "console") {
        tell("output", escaped(contents_of(program_output)));
    }
    tell("error_output", escaped(contents_of(program_errors)));
    tell("input_mode_after", hex(input_mode()));
    tell("output_mode_after", hex(output_mode()));
    tell("screen", screen());
    return 0;
}

}  // namespace

int wmain(int count, wchar_t** arguments)
{
    if (count != 7) {
        std::fputs("usage: console_driver COMMAND INPUT OUTPUT TEXT PROMPT KEYS\n", stderr);
        return 2;
    }
    const auto narrow = [](const wchar_t* wide) {
        std::string text;
        for (; *wide != 0; ++wide) {
            text += static_cast<char>(*wide);
        }
        return text;
    };
    console_input = open_console(L"CONIN$");
    console_output = open_console(L"CONOUT$");
    SetConsoleCtrlHandler(stay, TRUE);
    const int status = drive(arguments[1], narrow(arguments[2]), narrow(arguments[3]), narrow(arguments[4]),
                             narrow(arguments[5]), split(narrow(arguments[6])));
    std::fputs(report.c_str(), stderr);
    return status;
}
