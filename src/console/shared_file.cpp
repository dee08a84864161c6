// Standard output's write, by the rule for the file the standard streams
// may share (shared_file.h), over each platform's calls.
#include "console.h"
#include "shared_file.h"
#include "write_signals.h"

#include <array>

#include "byte_runs.h"

namespace fivesum::console {
namespace {

// Whether the input's file holds nothing but white space from `offset` to
// its end. Unless it can be read to the end, the bytes count as readings.
bool only_white_space_from(long long offset)
{
    static std::array<unsigned char, 1 << 16> block;  // too big for a small stack
    for (;;) {
        const long long count = read_input_at(offset, block);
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
bool ends_a_line(long long end)
{
    std::array<unsigned char, 1> last = {};
    return end == 0 || (read_input_at(end - 1, last) == 1 && last[0] == '\n');
}

// Writes `text` at the end of the input's own file, after a line end if the
// file lacks one there. The input then goes back where the readings left it,
// unless only white space was left from there and something was written:
// then it moves past that, so that whoever reads on takes from the file what
// it would have taken without it, nothing.
void append_to_input_file(std::string_view text)
{
    // Written where the output stands, at the input's own offset or before
    // it, the text could cover bytes left for whoever reads next: without
    // both offsets it is not written at all.
    const long long left_at = input_offset();
    const long long end = left_at < 0 ? -1 : end_of_output();
    if (end < 0) {
        return;
    }
    const bool nothing_left = only_white_space_from(left_at);
    const bool written = append_out(ends_a_line(end) ? "" : "\n", text);
    // If this seek fails, the input is left at the end: what was left unread
    // is then skipped by whoever reads on, but never covered.
    if (nothing_left && written) {
        input_past_written();
    } else {
        input_back_to(left_at);
    }
}

}  // namespace

void write_standard_output(std::string_view text)
{
    const WriteSignalsIgnored ignored;
    switch (output_place()) {
    case OutputPlace::elsewhere:
        write_out(text);  // where the output stands, as any program writes
        break;
    case OutputPlace::input_file:
        append_to_input_file(text);
        break;
    case OutputPlace::unknown:
        break;  // it might be the input's file, and cover readings left unread
    }
}

}  // namespace fivesum::console
