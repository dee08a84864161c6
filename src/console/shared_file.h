#pragma once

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

}  // namespace fivesum::console
