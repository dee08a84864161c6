#include "console.h"
#include "handles-win32.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fcntl.h>

// The Windows pause: the command interpreter's own "pause", which reads its
// key from the console alone and shows its prompt there alone, so that it
// takes nothing from a shared input and writes nothing into the output.
namespace fivesum::console {
namespace {

HANDLE open_device(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The mode of one of the console's buffers, put back as found. The
// interpreter's "pause" changes the input's for its key and leaves it
// changed when Ctrl-C ends it.
class KeptMode {
public:
    explicit KeptMode(const wchar_t* buffer) : handle_(open_device(buffer))
    {
        kept_ = handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode_) != 0;
    }
    KeptMode(const KeptMode&) = delete;
    KeptMode& operator=(const KeptMode&) = delete;
    ~KeptMode()
    {
        if (kept_) {
            SetConsoleMode(handle_, mode_);
        }
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }

private:
    HANDLE handle_;
    DWORD mode_ = 0;
    bool kept_ = false;
};

// A standard descriptor given `opened` while the interpreter runs, and put
// back after to the same file and offset. The C runtime's _dup2 makes an
// inheritable copy and, onto 0, 1 or 2, sets the process's standard handle
// too, so that the interpreter inherits both the descriptor and the handle.
class StandIn {
public:
    StandIn(int descriptor, HANDLE opened) : descriptor_(descriptor), saved_(_dup(descriptor))
    {
        const int given =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(opened), descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        _dup2(given, descriptor);
        _close(given);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn()
    {
        if (saved_ >= 0) {
            _dup2(saved_, descriptor_);
            _close(saved_);
        } else {
            _close(descriptor_);  // closed as found
        }
    }

private:
    int descriptor_;
    int saved_;
};

// Ctrl-C or Ctrl-Break at the pause ends the interpreter, and with it the
// pause; the program goes on to put the console back and end as after any
// pause. The system delivers the event to each process on a thread of its
// own, so it may come only once the interpreter has gone: left to the
// default action then, it would end the run with the console unmended.
BOOL WINAPI outlast_interrupt(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

void run_pause()
{
    const bool typed_at_console = is_console(handle_of(0));
    // Keys typed before the prompt (a pasted second line, say) must not end
    // the wait, or the line would flash by in a window that closes with us.
    if (typed_at_console) {
        FlushConsoleInputBuffer(handle_of(0));
    }
    const KeptMode input_mode(L"CONIN$");
    const KeptMode output_mode(L"CONOUT$");
    // From a file or a pipe there is no key to wait for: the interpreter
    // reads NUL. Its prompt goes to the console, or nowhere without one.
    std::optional<StandIn> key_source;
    std::optional<StandIn> prompt_sink;
    if (!typed_at_console) {
        key_source.emplace(0, open_device(L"NUL"));
    }
    if (!is_console(handle_of(1))) {
        const HANDLE console = open_device(L"CONOUT$");
        prompt_sink.emplace(1, console != INVALID_HANDLE_VALUE ? console : open_device(L"NUL"));
    }
    std::system("pause");
}

}  // namespace

void pause()
{
    // Kept for the rest of the run, which ends right after the pause.
    SetConsoleCtrlHandler(outlast_interrupt, TRUE);
    run_pause();
}

}  // namespace fivesum::console
