#include "console.h"
#include "handles-win32.h"
#include "shared_file.h"

#include <algorithm>
#include <cstdio>
#include <span>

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
    return _lseeki64(0, 0, SEEK_END);
}

// Moves the input, which the rule puts back after.
long long read_input_at(long long offset, std::span<unsigned char> buffer)
{
    if (_lseeki64(0, offset, SEEK_SET) < 0) {
        return -1;
    }
    return _read(0, buffer.data(), static_cast<unsigned>(buffer.size()));
}

void input_back_to(long long offset)
{
    _lseeki64(0, offset, SEEK_SET);
}

void input_past_written()
{
    _lseeki64(0, 0, SEEK_END);
}

void write_out(std::string_view text)
{
    // Through the C runtime, so that text mode turns the line feed into CR LF.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void append_out(std::string_view line_end, std::string_view text)
{
    if (both_at_end()) {
        write_out(line_end);
        write_out(text);
    }
}

void write_standard_output(std::string_view text)
{
    write_by_place(text);
}

}  // namespace fivesum::console
