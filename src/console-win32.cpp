#include "console.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fivesum::console {

StandardInput::StandardInput()
{
    // Text mode would drop the CR of each CR LF, so that the bytes counted
    // would not be the file's. Read raw, CR is white space all the same.
    _setmode(0, _O_BINARY);
}

std::size_t StandardInput::read(std::span<unsigned char> buffer)
{
    constexpr std::size_t largest_read = 1U << 30;  // _read takes an unsigned int
    const int count = _read(0, buffer.data(), static_cast<unsigned>(buffer.size() < largest_read ? buffer.size() : largest_read));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void StandardInput::leave_unread(std::size_t count)
{
    // On Windows seeking a pipe or a console is undefined, not an error.
    if (count != 0 && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(0))) == FILE_TYPE_DISK) {
        _lseeki64(0, -static_cast<long long>(count), SEEK_CUR);
    }
}

void write_standard_output(std::string_view text)
{
    // Through the C runtime, so that text mode turns the line feed into CR LF.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void pause()
{
    // Keys typed before the prompt (a pasted second line, say) must not end
    // the wait, or the line would flash by in a window that closes with us.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(input) == FILE_TYPE_CHAR) {
        FlushConsoleInputBuffer(input);
    }
    std::system("pause");
}

}  // namespace fivesum::console
