#include "console.h"
#include "descriptor_io-posix.h"
#include "shared_file.h"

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
// process has appended meanwhile, through an open of the file of its own with
// O_APPEND: the output's open file description may be the shell's or another
// process's too (`<> f`), and its flags are theirs to set. On Linux the
// descriptor's link in /proc opens the file itself anew, even renamed or
// deleted. Where it cannot be opened (no /proc, a mode that no longer lets
// us write), the text goes through the output only if that appends already:
// at the end found before, it could cover a record appended meanwhile.
// The output is left right after the text, as a write through it would;
// false where nothing was written.
bool append(std::string_view text)
{
    const int own = open("/proc/self/fd/1", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (own >= 0) {
        write_all(own, text);
        // 0 where nothing was written: the output then stays where it was.
        const off_t past = lseek(own, 0, SEEK_CUR);
        if (past > 0) {
            lseek(STDOUT_FILENO, past, SEEK_SET);
        }
        close(own);
        return past > 0;
    }
    const int found = fcntl(STDOUT_FILENO, F_GETFL);
    return found >= 0 && (found & O_APPEND) != 0 && write_all(STDOUT_FILENO, text);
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
    // Asked of the file, not found by a seek, so that no offset moves.
    struct stat output = {};
    return fstat(STDOUT_FILENO, &output) == 0 ? output.st_size : -1;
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
    // Past the text is where the write left the output, not the end, which
    // another process may have moved on since.
    lseek(STDIN_FILENO, lseek(STDOUT_FILENO, 0, SEEK_CUR), SEEK_SET);
}

void write_out(std::string_view text)
{
    write_all(STDOUT_FILENO, text);
}

bool append_out(std::string_view line_end, std::string_view text)
{
    // One write, so that nothing appended meanwhile comes between the two.
    std::string line(line_end);
    line += text;
    return append(line);
}

}  // namespace fivesum::console
