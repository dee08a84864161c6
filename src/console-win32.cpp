#include "console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fivesum::console {
namespace {

HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Seeking a pipe or a console is undefined on Windows, not an error.
bool is_disk_file(int descriptor)
{
    return GetFileType(handle_of(descriptor)) == FILE_TYPE_DISK;
}

bool output_is_input_file()
{
    FILE_ID_INFO input = {};
    FILE_ID_INFO output = {};
    return is_disk_file(0) && GetFileInformationByHandleEx(handle_of(0), FileIdInfo, &input, sizeof input) != 0
        && GetFileInformationByHandleEx(handle_of(1), FileIdInfo, &output, sizeof output) != 0
        && input.VolumeSerialNumber == output.VolumeSerialNumber
        && std::ranges::equal(input.FileId.Identifier, output.FileId.Identifier);
}

// Runs `action` with `descriptor` at the end of its file, where the action
// takes nothing from it and covers nothing of it, then puts standard input
// back where it stood, for whoever reads it next.
template <class Action>
void at_end_of_file(int descriptor, Action action)
{
    const long long left_at = _telli64(0);
    _lseeki64(descriptor, 0, SEEK_END);
    action();
    _lseeki64(0, left_at, SEEK_SET);
}

}  // namespace

StandardInput::StandardInput()
{
    // Text mode would drop the CR of each CR LF, so that the bytes counted
    // would not be the file's. Read raw, CR is white space all the same.
    _setmode(0, _O_BINARY);
}

std::size_t StandardInput::read(std::span<unsigned char> buffer)
{
    constexpr std::size_t largest_read = 1U << 30;  // _read takes an unsigned int
    const int count =
        _read(0, buffer.data(), static_cast<unsigned>(buffer.size() < largest_read ? buffer.size() : largest_read));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void StandardInput::leave_unread(std::size_t count)
{
    if (count != 0 && is_disk_file(0)) {
        _lseeki64(0, -static_cast<long long>(count), SEEK_CUR);
    }
}

void write_standard_output(std::string_view text)
{
    // Through the C runtime, so that text mode turns the line feed into CR LF.
    const auto write = [text] {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
    // Written where the output stands, the input's own offset or one before
    // it, the line could cover bytes left for whoever reads next.
    if (output_is_input_file()) {
        at_end_of_file(1, write);
    } else {
        write();
    }
}

void pause()
{
    // Keys typed before the prompt (a pasted second line, say) must not end
    // the wait, or the line would flash by in a window that closes with us.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(input) == FILE_TYPE_CHAR) {
        FlushConsoleInputBuffer(input);
    }
    // "pause" reads a key from standard input, a file too, and writes its
    // prompt where standard output stands, which may be the input's offset.
    const auto run_pause = [] { std::system("pause"); };
    if (is_disk_file(0)) {
        at_end_of_file(0, run_pause);
    } else {
        run_pause();
    }
}

}  // namespace fivesum::console
