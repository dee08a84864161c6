#pragma once

#include <functional>
#include <span>
#include <string_view>

// Where standard output is standard input's own file, a write must neither
// cover bytes left unread for whoever reads next nor hand them the text:
// shared_file.cpp holds that rule, once, over the few calls below that each
// platform's standard streams define.
namespace fivesum::console {

// Where standard output stands with respect to standard input's file.
enum class OutputPlace { elsewhere, input_file, unknown };
OutputPlace output_place();

// The input's offset and the end of the output's file; -1 where unknown.
long long input_offset();
long long end_of_output();

// Reads the input's file at `offset`, whatever the input's own offset: the
// count read, 0 at the end, negative on an error.
long long read_input_at(long long offset, std::span<unsigned char> buffer);

// Puts the input back at `offset`, or past what was written at the end.
void input_back_to(long long offset);
void input_past_written();

// Writes `text` where the output stands, or at the end of the output's file
// after `line_end`, in one go where the platform can, and then says whether
// anything was written there.
void write_out(std::string_view text);
bool append_out(std::string_view line_end, std::string_view text);

// Runs `write`, given the line end it must write first ("" or "\n"), at the
// end of the input's own file; it says whether it wrote anything. The input
// then goes back where the readings left it, unless only white space was
// left from there and something was written: then it moves past that, so
// that whoever reads on takes from the file what it would have taken without
// it, nothing. Where the offsets cannot be told, `write` does not run, as it
// could cover readings left unread.
void at_end_of_input_file(const std::function<bool(std::string_view line_end)>& write);

// Writes `text` by the rule: where the output stands when it is not the
// input's file, at the end of that file when it is, and nowhere when it
// cannot be told.
void write_by_place(std::string_view text);

}  // namespace fivesum::console
