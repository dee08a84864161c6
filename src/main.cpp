#include <array>

#include "byte_stream.h"
#include "console.h"
#include "reading_input.h"
#include "result_line.h"
#include "summary.h"

int main()
{
    fivesum::console::StandardInput standard_input;
    static std::array<unsigned char, fivesum::input_block_bytes> block;  // too big for a small stack
    fivesum::ByteStream stream(standard_input, block);
    fivesum::ReadingInput input(stream);
    const fivesum::Readings readings = fivesum::read_readings(input);
    // The byte after the last one used stays for whoever reads next.
    standard_input.leave_unread(stream.read_ahead());
    const fivesum::Summary summary = fivesum::summarise(readings);
    fivesum::console::write_standard_output(fivesum::result_line(summary).view());
    fivesum::console::pause();
    return 0;
}
