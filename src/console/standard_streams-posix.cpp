#include "console.h"
#include "descriptor_io-posix.h"
#include "shared_file.h"
#include "write_signals.h"

#include <cerrno>
#include <span>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files past 2 GiB: a 32-bit off_t could neither tell them apart nor seek in them.
static_assert(sizeof(off_t) >= 8, "needs large-file offsets: -D_FILE_OFFSET_BITS=64");

namespace fivesum::console {
namespace {

// Writes `text` at the end of the output's file, after all that another
// process has appended meanwhile: with O_APPEND in effect for the write. The
// flag belongs to the open file description, which others may share (the
// shell's `<> f`), so it is set for the write alone, with every signal held
// back, and then put back as found. Nothing is written where it cannot be set.
void append(std::string_view text)
{
    const int found = fcntl(STDOUT_FILENO, F_GETFL);
    if (found >= 0 && (found & O_APPEND) != 0) {
        write_all(STDOUT_FILENO, text);
    } else if (found >= 0) {
        with_signals_held([found, text] {
            if (fcntl(STDOUT_FILENO, F_SETFL, found | O_APPEND) == 0) {
                write_all(STDOUT_FILENO, text);
                fcntl(STDOUT_FILENO, F_SETFL, found);
            }
        });
    }
}

}  // namespace

StandardInput::StandardInput() = default;

std::size_t StandardInput::read(std::span<unsigned char> buffer)
{
    return read_some(STDIN_FILENO, buffer);
}

void StandardInput::leave_unread(std::size_t count)
{
    // Fails harmlessly where the input cannot seek: a pipe, a terminal.
    if (count != 0) {
        lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR);
    }
}

OutputPlace output_place()
{
    struct stat input = {};
    struct stat output = {};
    if (fstat(STDIN_FILENO, &input) != 0) {
        // A closed input has nothing left unread that the line could cover.
        return errno == EBADF ? OutputPlace::elsewhere : OutputPlace::unknown;
    }
    if (fstat(STDOUT_FILENO, &output) != 0) {
        return OutputPlace::unknown;
    }
    return S_ISREG(output.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino
        ? OutputPlace::input_file
        : OutputPlace::elsewhere;
}

long long input_offset()
{
    return lseek(STDIN_FILENO, 0, SEEK_CUR);
}

long long end_of_output()
{
    return lseek(STDOUT_FILENO, 0, SEEK_END);
}

long long read_input_at(long long offset, std::span<unsigned char> buffer)
{
    return pread(STDIN_FILENO, buffer.data(), buffer.size(), offset);
}

void input_back_to(long long offset)
{
    lseek(STDIN_FILENO, offset, SEEK_SET);
}

void input_past_written()
{
    // The output may share the input's offset, which the write has just
    // moved. Past the text is where the write left the output, not the end,
    // which another process may have moved on since.
    lseek(STDIN_FILENO, lseek(STDOUT_FILENO, 0, SEEK_CUR), SEEK_SET);
}

void write_out(std::string_view text)
{
    write_all(STDOUT_FILENO, text);
}

void append_out(std::string_view line_end, std::string_view text)
{
    // One write, so that nothing appended meanwhile comes between the two.
    std::string line(line_end);
    line += text;
    append(line);
}

void write_standard_output(std::string_view text)
{
    without_write_signals([text] { write_by_place(text); });
}

}  // namespace fivesum::console
