#include "console.h"
#include "handles-win32.h"
#include "shared_file.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include <fcntl.h>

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

OutputPlace output_place()
{
    if (!is_disk_file(0) || !is_disk_file(1)) {
        return OutputPlace::elsewhere;
    }
    FILE_ID_INFO input = {};
    FILE_ID_INFO output = {};
    if (GetFileInformationByHandleEx(handle_of(0), FileIdInfo, &input, sizeof input) == 0
        || GetFileInformationByHandleEx(handle_of(1), FileIdInfo, &output, sizeof output) == 0) {
        return OutputPlace::unknown;
    }
    return input.VolumeSerialNumber == output.VolumeSerialNumber
            && std::ranges::equal(input.FileId.Identifier, output.FileId.Identifier)
        ? OutputPlace::input_file
        : OutputPlace::elsewhere;
}

long long input_offset()
{
    return _telli64(0);
}

long long end_of_output()
{
    LARGE_INTEGER size = {};
    return GetFileSizeEx(handle_of(1), &size) != 0 ? size.QuadPart : -1;
}

long long read_input_at(long long offset, std::span<unsigned char> buffer)
{
    // A read at an offset moves the handle's offset past what it read: it
    // goes back where it was.
    const long long left_at = input_offset();
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const bool read = ReadFile(handle_of(0), buffer.data(), static_cast<DWORD>(buffer.size()), &count, &at) != 0
        || GetLastError() == ERROR_HANDLE_EOF;
    input_back_to(left_at);
    return read ? count : -1;
}

void input_back_to(long long offset)
{
    _lseeki64(0, offset, SEEK_SET);
}

void input_past_written()
{
    // Past the text is where the write left the output, not the end, which
    // another process may have moved on since.
    _lseeki64(0, _telli64(1), SEEK_SET);
}

void write_out(std::string_view text)
{
    // Through the C runtime, so that text mode turns the line feed into CR LF.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool append_out(std::string_view line_end, std::string_view text)
{
    // Line ends as text mode writes them, in one write, so that nothing
    // appended meanwhile comes between the two.
    std::string line;
    for (const std::string_view part : {line_end, text}) {
        for (const char c : part) {
            if (c == '\n') {
                line += '\r';
            }
            line += c;
        }
    }
    // At the offset that means the end of the file at the moment of the
    // write, as through a handle opened for appending alone; the output is
    // left right after the text.
    OVERLAPPED at_the_end = {};
    at_the_end.Offset = 0xFFFFFFFF;
    at_the_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    WriteFile(handle_of(1), line.data(), static_cast<DWORD>(line.size()), &written, &at_the_end);
    return written != 0;
}

}  // namespace fivesum::console
