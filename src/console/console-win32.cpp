#include "console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "byte_runs.h"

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

// Where standard output stands with respect to standard input's file.
enum class OutputPlace { elsewhere, input_file, unknown };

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

// Whether the input's file holds nothing but white space from `offset` to
// its end. Unless it can be read to the end, the bytes count as readings.
// Moves the input.
bool only_white_space_from(long long offset)
{
    if (_lseeki64(0, offset, SEEK_SET) < 0) {
        return false;
    }
    static std::array<unsigned char, 1 << 16> block;  // too big for a small stack
    for (;;) {
        const int count = _read(0, block.data(), static_cast<unsigned>(block.size()));
        if (count <= 0) {
            return count == 0;
        }
        const std::span<const unsigned char> read(block.data(), static_cast<std::size_t>(count));
        if (white_space_run(read) != read.size()) {
            return false;
        }
    }
}

// Whether the file's last byte, before `end`, is a line feed, or the file is
// empty; a byte that cannot be read counts as something else. Moves the input.
bool ends_a_line(long long end)
{
    unsigned char last = 0;
    return end == 0 || (_lseeki64(0, end - 1, SEEK_SET) >= 0 && _read(0, &last, 1) == 1 && last == '\n');
}

void write_out(std::string_view text)
{
    // Through the C runtime, so that text mode turns the line feed into CR LF.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Runs `action`, which writes to standard output, at the end of the input's
// own file, after a line end where the file would otherwise join what it
// writes to its last number; standard input is at the end as well, where
// the action takes nothing from it. The input then goes back where the
// readings left it, unless only white space was left from there: then it
// stays past what the action wrote, so that whoever reads on takes from the
// file what it would have taken without it, nothing. Where the end cannot be
// found, the action does not run, as it could cover readings left unread.
template <class Action>
void at_end_of_input_file(Action action)
{
    const long long left_at = _telli64(0);
    const long long end = left_at < 0 ? -1 : _lseeki64(0, 0, SEEK_END);
    if (end < 0) {
        return;
    }
    const bool nothing_left = only_white_space_from(left_at);
    const bool line_ended = ends_a_line(end);
    // Input and output may have one offset or two: both go to the end.
    if (_lseeki64(0, 0, SEEK_END) >= 0 && _lseeki64(1, 0, SEEK_END) >= 0) {
        if (!line_ended) {
            write_out("\n");
        }
        action();
    }
    if (nothing_left) {
        _lseeki64(0, 0, SEEK_END);
    } else {
        _lseeki64(0, left_at, SEEK_SET);
    }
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
    const auto write = [text] { write_out(text); };
    switch (output_place()) {
    case OutputPlace::elsewhere:
        write();  // where the output stands, as any program writes
        break;
    case OutputPlace::input_file:
        at_end_of_input_file(write);
        break;
    case OutputPlace::unknown:
        break;  // it might be the input's file, and cover readings left unread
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
    // prompt where standard output stands: at the end of the input's file,
    // it takes none of the bytes left for whoever reads next, nor covers any.
    const auto run_pause = [] { std::system("pause"); };
    if (output_place() == OutputPlace::input_file) {
        at_end_of_input_file(run_pause);
    } else if (is_disk_file(0)) {
        const long long left_at = _telli64(0);
        _lseeki64(0, 0, SEEK_END);
        run_pause();
        _lseeki64(0, left_at, SEEK_SET);
    } else {
        run_pause();
    }
}

}  // namespace fivesum::console
