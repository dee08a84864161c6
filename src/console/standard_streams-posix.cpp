#include "console.h"
#include "descriptor_io-posix.h"

#include "byte_runs.h"

#include <array>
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

// Where standard output stands with respect to standard input's file.
enum class OutputPlace { elsewhere, input_file, unknown };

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

// Whether the input's file holds nothing but white space from `offset` to
// its end. Unless it can be read to the end, the bytes count as readings.
bool only_white_space_from(off_t offset)
{
    static std::array<unsigned char, 1 << 16> block;  // too big for a small stack
    for (;;) {
        const ssize_t count = pread(STDIN_FILENO, block.data(), block.size(), offset);
        if (count <= 0) {
            return count == 0;
        }
        const std::span<const unsigned char> read(block.data(), static_cast<std::size_t>(count));
        if (white_space_run(read) != read.size()) {
            return false;
        }
        offset += count;
    }
}

// Whether the file's last byte, before `end`, is a line feed, or the file is
// empty. Where that byte cannot be read it counts as something else, and the
// line end that then goes first is only a blank line.
bool ends_a_line(off_t end)
{
    unsigned char last = 0;
    return end == 0 || (pread(STDIN_FILENO, &last, 1, end - 1) == 1 && last == '\n');
}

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

// Appends `text` to the input's own file, after a line end where the file
// would otherwise join it to its last number. The input stays where the
// readings left it, unless only white space is left from there: then it
// moves past the text, so that whoever reads on takes from the file what it
// would have taken without the text, nothing, instead of taking the text.
void append_to_input_file(std::string_view text)
{
    // Written where the output stands, at the input's own offset or before
    // it, the text could cover bytes left for whoever reads next: without
    // both offsets it is not written at all.
    const off_t left_at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    const off_t end = left_at < 0 ? -1 : lseek(STDOUT_FILENO, 0, SEEK_END);
    if (end < 0) {
        return;
    }
    const bool nothing_left = only_white_space_from(left_at);
    // One write, so that nothing appended meanwhile comes between the two.
    std::string line = ends_a_line(end) ? "" : "\n";
    line += text;
    append(line);
    // The output may share the input's offset, which it has just moved. If
    // this seek fails, the input is left at the end: what was left unread is
    // then skipped by whoever reads on, but never covered. Past the line is
    // where the write left the output, not the end, which another process
    // may have moved on since.
    if (nothing_left) {
        lseek(STDIN_FILENO, lseek(STDOUT_FILENO, 0, SEEK_CUR), SEEK_SET);
    } else {
        lseek(STDIN_FILENO, left_at, SEEK_SET);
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

void write_standard_output(std::string_view text)
{
    without_write_signals([text] {
        switch (output_place()) {
        case OutputPlace::elsewhere:
            write_all(STDOUT_FILENO, text);  // where the output stands, as any program writes
            break;
        case OutputPlace::input_file:
            append_to_input_file(text);
            break;
        case OutputPlace::unknown:
            break;  // it might be the input's file, and cover readings left unread
        }
    });
}

}  // namespace fivesum::console
